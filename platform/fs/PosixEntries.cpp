/*
 * Turns POSIX stat results into the attribute bits FileSystem promises. It reads them relative to
 * an open folder descriptor, so names at the end of long paths still resolve. It also owns
 * descriptors.
 */
#include "platform/fs/PosixEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/FileSystem.h"

namespace tolvarin::fs::posix {

namespace {

bool IsHiddenName(const std::string& name) { return !name.empty() && name[0] == '.' && name != "." && name != ".."; }

std::string LastName(const std::string& path) {
    const auto slash = path.find_last_of(kSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int ModeAttributes(const struct stat& info) {
    int value = 0;
    if (S_ISDIR(info.st_mode)) value |= kDirectory;
    else if (S_ISREG(info.st_mode)) value |= kArchive;
    if ((info.st_mode & S_IWUSR) == 0) value |= kReadOnly;
    return value;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before the other's is taken; the self check keeps a self
        // move from closing it.
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

int Descriptor::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Descriptor::Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

int AttributesAt(int folder, const std::string& name) {
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    int value = 0;
    if (S_ISLNK(info.st_mode)) {
        value = kReparsePoint;
        struct stat target;
        // A broken link keeps just kReparsePoint, and the failed target stat does not make the
        // call fail.
        if (::fstatat(folder, name.c_str(), &target, 0) == 0) value |= ModeAttributes(target);
    } else {
        value = ModeAttributes(info);
    }
    // Hidden depends only on the last path component, so "/a/.b" is hidden.
    if (IsHiddenName(LastName(name))) value |= kHidden;
    return value;
}

int RegularFileAttributesAt(int folder, const std::string& name) {
    // The archive attribute stands for a regular file, a link's for its target.
    const int value = AttributesAt(folder, name);
    return value >= 0 && (value & kArchive) != 0 ? value : -1;
}

bool LeadsToFolder(int folder, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    // DT_UNKNOWN comes from file systems that don't fill d_type; a stat that follows links settles
    // it.
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    // Relative to the open folder, so a name at the end of a long path is still seen.
    struct stat info;
    return ::fstatat(folder, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace tolvarin::fs::posix
