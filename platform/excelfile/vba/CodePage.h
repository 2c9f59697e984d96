#pragma once
// Text in a VBA project is stored in the project's Windows code page (names,
// source, the PROJECT stream) or in UTF-16 (the Unicode name records). Inside the
// program it is UTF-8. These are the engine's only conversions between code pages
// (iconv on Linux, behind this interface alone). A code page number with no table
// (0, the writer's "system default", among them) is read as 1252: almost every
// project written with such a value comes from a Western system, and reading it as
// 1252 never fails, so the user still sees the code.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarin::excelfile::vba {

// Bytes in the code page to UTF-8. Bytes the code page leaves undefined become
// U+FFFD, so reading never fails on a stray byte.
std::string DecodeCodePage(std::string_view bytes, int codePage);

// UTF-8 to the code page. Throws Failure naming the first character the code page
// cannot hold (and for text that is not UTF-8), never writes a replacement.
std::string EncodeCodePage(const std::string& utf8, int codePage);

// UTF-16 and name comparisons live in the engine's text layer (text/Unicode.h).

}  // namespace tolvarin::excelfile::vba
