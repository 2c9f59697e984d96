#pragma once
// Text in a single-byte code page, decoded through a table of what each byte
// stands for: the table is made once for each code page by the system's own
// conversion, and a module of a megabyte then reads in a millisecond.
#include <array>
#include <string>
#include <string_view>

namespace tolvarin::excelfile::vba {

using ByteTable = std::array<std::string, 256>;

// UTF-8 for bytes; every single-byte code page here keeps ASCII as it is.
std::string DecodeSingleByte(std::string_view bytes, const ByteTable& table);

}  // namespace tolvarin::excelfile::vba
