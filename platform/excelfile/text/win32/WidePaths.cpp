#include "platform/excelfile/text/WidePaths.h"

#include <windows.h>

#include <vector>

namespace tolvarin::excelfile::text {

namespace {

constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    // With MB_ERR_INVALID_CHARS the size query returns 0 for input that is not valid UTF-8, so
    // such input gives an empty string, just as empty input does.
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                             nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          length);
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), length, nullptr,
                          nullptr);
    return narrow;
}

std::wstring LongPath(const std::string& utf8Path) {
    std::wstring path = Wide(utf8Path);
    if (path.empty()) return {};
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    if (StartsWith(path, kLongPrefix)) return path;  // taken as it is, as Windows does
    // GetFullPathNameW resolves "." and ".." and the current folder; it takes long
    // paths in this form too.
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    // The size query returns the length the full path needs, terminator included; 0 means the path
    // could not be resolved.
    if (needed == 0) return {};
    std::vector<wchar_t> full(needed + 1);
    const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // When the buffer is too small the call returns the size it needs instead, so a result this
    // large means the path grew between the two calls, and nothing is returned.
    if (length == 0 || length >= full.size()) return {};
    std::wstring absolute(full.data(), length);
    if (StartsWith(absolute, L"\\\\.\\")) return absolute;  // a device: no prefix applies
    // A UNC path drops its two leading backslashes under the UNC prefix: \\host\share\a.xlsm
    // becomes \\?\UNC\host\share\a.xlsm.
    if (StartsWith(absolute, L"\\\\")) return kLongUncPrefix + absolute.substr(2);
    // C:/data/../book.xlsm, after the slash swap and resolution, is C:\book.xlsm and becomes
    // \\?\C:\book.xlsm.
    return kLongPrefix + absolute;
}

std::string DisplayPath(const std::wstring& longPath) {
    // 8 and 4 are the lengths of the two prefixes; the UNC form gets its two leading backslashes
    // back.
    if (StartsWith(longPath, kLongUncPrefix)) return "\\\\" + Narrow(longPath.substr(8));
    if (StartsWith(longPath, kLongPrefix)) return Narrow(longPath.substr(4));
    return Narrow(longPath);
}

std::string SystemMessage(unsigned long error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    // Trailing line ends, periods and spaces are trimmed, so "Access is denied.\r\n" gives "Access
    // is denied".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.' || text.back() == L' '))
        text.pop_back();
    // When there is no US English message for the code, error 5 gives "system error 5".
    if (text.empty()) return "system error " + std::to_string(error);
    return Narrow(text);
}

}  // namespace tolvarin::excelfile::text
