#include "platform/shell/FolderRights.h"

#include <windows.h>

#include <random>

#include "platform/excelfile/text/WidePaths.h"

namespace tolvarin::shell {

namespace {

using excelfile::text::LongPath;

// Names tried before giving up on a folder where every one is taken.
constexpr int kNameAttempts = 100;

std::string RandomLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::random_device device;
    std::string letters;
    for (int i = 0; i < 6; ++i) letters += kLetters[device() % (sizeof kLetters - 1)];
    return letters;
}

}  // namespace

// Windows decides by the folder's access control list, which a program reads
// right only by trying: a file made and deleted at once.
bool UserMayChangeFilesIn(const std::string& folder) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::wstring probe = LongPath(folder + "\\.~tolvarin-probe-" + RandomLetters());
        const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

std::optional<std::string> MakeFreshFolder(const std::string& parent, const std::string& prefix) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string path = parent + "\\" + prefix + RandomLetters();
        if (::CreateDirectoryW(LongPath(path).c_str(), nullptr)) return path;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tolvarin::shell
