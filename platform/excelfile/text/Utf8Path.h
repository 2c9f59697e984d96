#pragma once
// Paths travel through the program as UTF-8 text. std::filesystem takes a narrow
// string in the system's code page, which on Windows is not UTF-8: a name in any
// other script would be mangled there. These two cross over by the UTF-8 forms,
// which mean the same on every system.
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvarin::excelfile::text {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace tolvarin::excelfile::text
