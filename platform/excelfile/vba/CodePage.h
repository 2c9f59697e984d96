#pragma once
// Text in a VBA project is stored in the project's Windows code page (names,
// source, the PROJECT stream) or in UTF-16 (the Unicode name records). Inside the
// program it is UTF-8. Conversions go through iconv.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarin::excelfile::vba {

// The iconv name for a Windows code page number. 0 (the writer's "system default")
// and numbers iconv has no table for are read as 1252: almost every project
// written with such a value comes from a Western system, and reading it as 1252
// never fails, so the user still sees the code.
std::string IconvNameForCodePage(int codePage);

// Bytes in the code page to UTF-8. Bytes the code page leaves undefined become
// U+FFFD, so reading never fails on a stray byte.
std::string DecodeCodePage(std::string_view bytes, int codePage);

// UTF-8 to the code page. Throws Failure naming the first character the code page
// cannot hold (and for text that is not UTF-8), never writes a replacement.
std::string EncodeCodePage(const std::string& utf8, int codePage);

// UTF-16 and name comparisons live in the engine's text layer (text/Unicode.h).

}  // namespace tolvarin::excelfile::vba
