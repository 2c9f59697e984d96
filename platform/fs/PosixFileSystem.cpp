/*
 * Serves the FileSystem calls from POSIX. Paths are stat'ed or opened with opendir, and errno
 * values become a FailureKind through KindOfErrno and are thrown with the path. Each listing reads
 * the whole folder, keeps the entries it wants and sorts them before reporting.
 */
#include "platform/fs/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/Failure.h"
#include "platform/fs/PosixEntries.h"
#include "platform/fs/Wildcard.h"

namespace tolvarin::fs {

using posix::DirHandle;

namespace {

DirHandle OpenFolder(const std::string& folder) {
    DIR* dir = opendir(WithoutTrailingSeparators(folder).c_str());
    if (!dir) ThrowForErrno(errno, folder);
    return DirHandle(dir);
}

}  // namespace

std::size_t PathLimit() { return PATH_MAX; }

[[noreturn]] void ThrowForErrno(int error, const std::string& path, bool fileMissing) {
    throw FileSystemFailure(KindOfErrno(error, fileMissing), path);
}

FailureKind KindOfErrno(int error, bool fileMissing) {
    switch (error) {
        case EACCES:
        case EPERM:
            return FailureKind::NoPermission;
        case ENOENT:
            // Only callers that ask about the file itself pass fileMissing, as Attributes does. So
            // a missing name is NotFound there and PathNotFound elsewhere.
            return fileMissing ? FailureKind::NotFound : FailureKind::PathNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return FailureKind::PathNotFound;
        default:
            return FailureKind::FileAccess;
    }
}

int PosixFileSystem::Attributes(const std::string& path) {
    const int value = posix::AttributesAt(AT_FDCWD, WithoutTrailingSeparators(path));
    if (value < 0) ThrowForErrno(errno, path, true);
    return value;
}

bool PosixFileSystem::Exists(const std::string& path) {
    struct stat info;
    // lstat, so a dangling link still counts as existing.
    return !path.empty() && lstat(WithoutTrailingSeparators(path).c_str(), &info) == 0;
}

bool PosixFileSystem::IsExistingFile(const std::string& path) {
    // Only a regular file: a named pipe or device would block or misbehave when
    // the workbook engine later opens it.
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<int> PosixFileSystem::ExistingFileAttributes(const std::string& path) {
    if (path.empty()) return std::nullopt;
    // One name lookup answers both IsExistingFile and Attributes; a link to a regular file passes
    // with kReparsePoint and kArchive.
    const int value = posix::RegularFileAttributesAt(AT_FDCWD, path);
    if (value < 0) return std::nullopt;
    return value;
}

void PosixFileSystem::ForEachSubFolder(const std::string& folder,
                                       const std::function<void(const std::string& name)>& onName) {
    DirHandle dir = OpenFolder(folder);
    std::vector<std::string> names;
    int failure = 0;
    for (;;) {
        // readdir returns null both at the end and on error; only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (!entry) {
            failure = errno;
            break;
        }
        if (posix::IsDotOrDotDot(entry->d_name)) continue;
        if (posix::LeadsToFolder(dirfd(dir.get()), entry)) names.emplace_back(entry->d_name);
    }
    SortInNameOrder(names);
    // Names read before an error are reported first, then the error is thrown, as the base
    // contract says.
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
            // Here an error discards everything read so far.
            if (errno != 0) ThrowForErrno(errno, folder);
            break;
        }
        if (posix::IsDotOrDotDot(entry->d_name) || !wildcard.Matches(entry->d_name)) continue;
        // Links to folders are dropped too, while broken links and links to files stay.
        if (posix::LeadsToFolder(dirfd(dir.get()), entry)) continue;
        names.emplace_back(entry->d_name);
    }
    SortInNameOrder(names);
    return names;
}

// stat follows links, so a folder's identity is found the same way as any file's.
FileIdentity PosixFileSystem::FolderIdentity(const std::string& path) { return Identity(path); }

FileIdentity PosixFileSystem::Identity(const std::string& path) {
    struct stat info;
    if (stat(WithoutTrailingSeparators(path).c_str(), &info) != 0) ThrowForErrno(errno, path);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace tolvarin::fs
