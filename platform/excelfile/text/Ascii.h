#pragma once
// Lower case for words the formats and the system spell in ASCII: extensions, part
// names, keywords, encoding labels. Bytes beyond ASCII stay as they are, whatever
// the process's locale, so the other characters of a UTF-8 text come through whole.
#include <string>
#include <string_view>

namespace tolvarin::excelfile::text {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = AsciiLower(c);
    return lower;
}

}  // namespace tolvarin::excelfile::text
