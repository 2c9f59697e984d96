#pragma once
// The Unicode strings of BIFF8 (XLUnicodeString and its one-byte-count form):
// a character count, a flag byte saying whether the characters are one byte
// (the low byte of UTF-16) or two, then the characters. A string cut by a
// CONTINUE record repeats the flag byte at the start of the CONTINUE body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/excelfile/biff/Records.h"

namespace tolvarin::excelfile::biff {

// Read at `position` of the body, which moves past the string. UTF-8 out.
std::string ReadUnicodeString(const RecordBody& body, std::size_t& position);       // 2-byte count
std::string ReadShortUnicodeString(const RecordBody& body, std::size_t& position);  // 1-byte count

// UTF-8 to UTF-16 code units; throws Failure for text that is not UTF-8.
std::vector<std::uint16_t> Utf16FromUtf8(const std::string& utf8);

// A whole CodeName record (header and body) naming `utf8`.
std::vector<std::uint8_t> CodeNameRecord(const std::string& utf8);

}  // namespace tolvarin::excelfile::biff
