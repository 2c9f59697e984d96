#include "platform/fs/PosixFileSystem.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/Failure.h"
#include "platform/fs/Wildcard.h"

namespace tolvarin::fs {

namespace {

std::string LastName(const std::string& nativePath) {
    auto slash = nativePath.find_last_of(kSeparator);
    return slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
}

bool IsHiddenName(const std::string& name) { return !name.empty() && name[0] == '.' && name != "." && name != ".."; }

int ModeAttributes(const struct stat& info) {
    int value = 0;
    if (S_ISDIR(info.st_mode)) value |= kDirectory;
    else if (S_ISREG(info.st_mode)) value |= kArchive;
    if ((info.st_mode & S_IWUSR) == 0) value |= kReadOnly;
    return value;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle OpenFolder(const std::string& folder) {
    DIR* dir = opendir(WithoutTrailingSeparators(folder).c_str());
    if (!dir) ThrowForErrno(errno, folder);
    return DirHandle(dir);
}

std::string ChildPath(const std::string& folder, const char* name) {
    std::string path = folder;
    if (path.empty() || path.back() != kSeparator) path += kSeparator;
    return path + name;
}

// Whether a directory entry leads to a folder; links are followed.
bool LeadsToFolder(const std::string& folder, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    struct stat info;
    return stat(ChildPath(folder, entry->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

std::size_t PathLimit() { return PATH_MAX; }

[[noreturn]] void ThrowForErrno(int error, const std::string& path, bool fileMissing) {
    switch (error) {
        case EACCES:
        case EPERM:
            throw Failure(errors::kPermissionDenied, "Permission denied: " + path);
        case ENOENT:
            if (fileMissing) throw Failure(errors::kFileNotFound, "File not found: " + path);
            throw Failure(errors::kPathNotFound, "Path not found: " + path);
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            throw Failure(errors::kPathNotFound, "Path not found: " + path);
        default:
            throw Failure(kPathFileAccessError, "Path/File access error: " + path);
    }
}

int PosixFileSystem::Attributes(const std::string& path) {
    const std::string native = WithoutTrailingSeparators(path);
    struct stat info;
    if (lstat(native.c_str(), &info) != 0) ThrowForErrno(errno, path, true);
    int value = 0;
    if (S_ISLNK(info.st_mode)) {
        value = kReparsePoint;
        struct stat target;
        if (stat(native.c_str(), &target) == 0) value |= ModeAttributes(target);
    } else {
        value = ModeAttributes(info);
    }
    if (IsHiddenName(LastName(native))) value |= kHidden;
    return value;
}

bool PosixFileSystem::Exists(const std::string& path) {
    struct stat info;
    return !path.empty() && lstat(WithoutTrailingSeparators(path).c_str(), &info) == 0;
}

bool PosixFileSystem::IsExistingFile(const std::string& path) {
    // Only a regular file: a named pipe or device would block or misbehave when
    // the workbook engine later opens it.
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void PosixFileSystem::ForEachSubFolder(const std::string& folder,
                                       const std::function<void(const std::string& name)>& onName) {
    DirHandle dir = OpenFolder(folder);
    std::vector<std::string> names;
    int failure = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (!entry) {
            failure = errno;
            break;
        }
        if (IsDotOrDotDot(entry->d_name)) continue;
        if (LeadsToFolder(folder, entry)) names.emplace_back(entry->d_name);
    }
    SortInNameOrder(names);
    for (const auto& name : names) onName(name);
    if (failure != 0) ThrowForErrno(failure, folder);
}

std::vector<std::string> PosixFileSystem::MatchingFileNames(const std::string& folder, const std::string& pattern) {
    const WildcardPattern wildcard(pattern);
    DirHandle dir = OpenFolder(folder);
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (!entry) {
            if (errno != 0) ThrowForErrno(errno, folder);
            break;
        }
        if (IsDotOrDotDot(entry->d_name) || !wildcard.Matches(entry->d_name)) continue;
        if (LeadsToFolder(folder, entry)) continue;
        names.emplace_back(entry->d_name);
    }
    SortInNameOrder(names);
    return names;
}

FileIdentity PosixFileSystem::FolderIdentity(const std::string& path) {
    struct stat info;
    if (stat(WithoutTrailingSeparators(path).c_str(), &info) != 0) ThrowForErrno(errno, path);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace tolvarin::fs
