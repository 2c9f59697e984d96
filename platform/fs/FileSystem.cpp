/*
 * Keeps the one file system every procedure uses, lets a scope replace it, and trims paths.
 */
#include "platform/fs/FileSystem.h"

#include "platform/fs/PosixFileSystem.h"

namespace tolvarin::fs {

namespace {

FileSystem*& Installed() {
    static PosixFileSystem real;
    static FileSystem* current = &real;
    return current;
}

}  // namespace

FileSystem& Current() { return *Installed(); }

// The destructor restores the previous one, so nested scopes unwind in reverse order.
ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : previous_(Installed()) { Installed() = &replacement; }

ScopedFileSystem::~ScopedFileSystem() { Installed() = previous_; }

std::string WithoutTrailingSeparators(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == kSeparator) --end;
    return path.substr(0, end);
}

bool IsRootFolder(const std::string& path) {
    return !path.empty() && path.find_first_not_of(kSeparator) == std::string::npos;
}

}  // namespace tolvarin::fs
