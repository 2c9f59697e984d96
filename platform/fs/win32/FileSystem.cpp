/*
 * Keeps the file system that Current() hands out, the real WindowsFileSystem until a
 * ScopedFileSystem installs a replacement. It also finds where a Windows path's root ends, so that
 * trimming separators and testing for a root never cut into a drive or share.
 */
#include "platform/fs/FileSystem.h"

#include "platform/fs/win32/WindowsFileSystem.h"

namespace tolvarin::fs {

namespace {

FileSystem*& Installed() {
    static WindowsFileSystem real;
    static FileSystem* current = &real;
    return current;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the path's root ends: "C:\" (3), "\" (1), "\\server\share\" or 0.
std::size_t RootLength(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // For "\\server\share\dir" the second separator found is the one after share, giving 15;
        // without a separator after the share the whole path is root.
        std::size_t at = path.find_first_of("\\/", 2);
        if (at != std::string::npos) at = path.find_first_of("\\/", at + 1);
        return at == std::string::npos ? path.size() : at + 1;
    }
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

}  // namespace

FileSystem& Current() { return *Installed(); }

// The constructor keeps the one installed before and the destructor puts it back, so scopes that
// end in reverse order of their start each leave the earlier one in place again.
ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : previous_(Installed()) { Installed() = &replacement; }

ScopedFileSystem::~ScopedFileSystem() { Installed() = previous_; }

std::string WithoutTrailingSeparators(const std::string& path) {
    const std::size_t root = RootLength(path);
    std::size_t end = path.size();
    while (end > root && end > 1 && IsSeparator(path[end - 1])) --end;
    return path.substr(0, end);
}

bool IsRootFolder(const std::string& path) {
    const std::size_t root = RootLength(path);
    if (root == 0) return false;
    if (root == 2 && path.size() == 2) return true;  // "C:" alone
    // "\\server\share" without a final separator is not a root folder; "C:\" and "C:\\" are.
    return path.find_first_not_of("\\/", root) == std::string::npos && IsSeparator(path[root - 1]);
}

}  // namespace tolvarin::fs
