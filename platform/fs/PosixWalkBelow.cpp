// The walk by descriptors: each folder is opened relative to the one above it and
// left through its own "..", so neither the length of the paths nor the depth of
// the tree decides what can be reached or how many descriptors are open.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fs/PosixEntries.h"
#include "platform/fs/PosixFileSystem.h"
#include "platform/fs/Wildcard.h"

namespace tolvarin::fs {

namespace {

using posix::Descriptor;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Failures that leave a folder out without a word, as the scan leaves out a
// folder it may not read or that vanished.
bool LeavesFolderOut(int error) { return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR; }

void AppendName(std::string& path, const std::string& name) {
    if (path.empty() || path.back() != kSeparator) path += kSeparator;
    path += name;
}

// One folder on the way down.
struct Level {
    std::string name;   // as met in the folder above
    Descriptor folder;  // closed while a subfolder entered by its own name is walked
    FileIdentity identity;
    std::size_t pathSize = 0;         // its part of the walk's path
    bool enteredThroughLink = false;  // its ".." leads elsewhere than where it was met
    std::vector<std::string> subfolders;
    std::size_t next = 0;
};

class Walk {
public:
    Walk(const std::string& pattern, TreeVisitor& visitor) : wildcard_(pattern), visitor_(visitor) {}

    void Run(const std::string& folder) {
        start_ = folder;
        path_ = WithoutTrailingSeparators(folder);
        Level top;
        top.folder = Descriptor(::open(path_.c_str(), kFolderFlags));
        struct stat info;
        if (!top.folder.IsOpen() || ::fstat(top.folder.Get(), &info) != 0) ThrowForErrno(errno, folder);
        top.identity = IdentityOf(info);
        top.pathSize = path_.size();
        if (const int failure = List(top, true); failure != 0) ThrowForErrno(failure, folder);
        levels_.push_back(std::move(top));
        while (!levels_.empty()) {
            if (levels_.back().next < levels_.back().subfolders.size())
                EnterNext();
            else
                Leave();
        }
    }

private:
    // Tells the visitor of the open folder's matching files and, when asked for,
    // keeps its subfolders, both in name order. 0, or the error that ended the
    // listing; what was read before it stays.
    int List(Level& level, bool withSubfolders) {
        const int copy = ::fcntl(level.folder.Get(), F_DUPFD_CLOEXEC, 0);
        if (copy < 0) return errno;
        posix::DirHandle dir(::fdopendir(copy));
        if (!dir) {
            const int failure = errno;
            ::close(copy);
            return failure;
        }
        std::vector<std::string> files;
        int failure = 0;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                failure = errno;
                break;
            }
            if (posix::IsDotOrDotDot(entry->d_name)) continue;
            if (posix::LeadsToFolder(level.folder.Get(), entry)) {
                if (withSubfolders) level.subfolders.emplace_back(entry->d_name);
            } else if (wildcard_.Matches(entry->d_name)) {
                files.emplace_back(entry->d_name);
            }
        }
        SortInNameOrder(files);
        SortInNameOrder(level.subfolders);
        for (const std::string& name : files) {
            // Only regular files, as the existence test takes them.
            struct stat info;
            if (::fstatat(level.folder.Get(), name.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
            const int attributes = posix::AttributesAt(level.folder.Get(), name);
            if (attributes < 0) continue;
            const std::size_t size = path_.size();
            AppendName(path_, name);
            visitor_.File({path_, name, attributes});
            path_.resize(size);
        }
        return failure;
    }

    void EnterNext() {
        Level& parent = levels_.back();
        const std::string name = parent.subfolders[parent.next++];
        path_.resize(parent.pathSize);
        AppendName(path_, name);
        const int at = parent.folder.Get();

        // A subfolder that vanished or became something else since the listing is
        // left out, as the listing would have left it out a moment later.
        struct stat own, target;
        if (::fstatat(at, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstatat(at, name.c_str(), &target, 0) != 0 || !S_ISDIR(target.st_mode))
            return;
        const int attributes = posix::AttributesAt(at, name);
        if (attributes < 0) return;
        const TreeVisitor::Visit visit = visitor_.Folder({path_, name, attributes}, IdentityOf(target));
        if (visit == TreeVisitor::Visit::Skip) return;

        Level child;
        child.name = name;
        child.folder = Descriptor(::openat(at, name.c_str(), kFolderFlags));
        if (!child.folder.IsOpen()) {
            if (!LeavesFolderOut(errno)) visitor_.Unreadable(path_ + kSeparator, std::strerror(errno));
            return;
        }
        struct stat opened;
        if (::fstat(child.folder.Get(), &opened) != 0 || IdentityOf(opened) != IdentityOf(target)) return;
        child.identity = IdentityOf(opened);
        child.pathSize = path_.size();
        child.enteredThroughLink = S_ISLNK(own.st_mode);
        const int failure = List(child, visit == TreeVisitor::Visit::FilesAndSubfolders);
        if (failure != 0 && !LeavesFolderOut(failure))
            visitor_.Unreadable(path_ + kSeparator, std::strerror(failure));
        if (child.subfolders.empty()) return;
        // The way back from a folder met by its own name is its "..", checked on
        // arrival; through a link, ".." leads to the target's parent instead.
        if (!child.enteredThroughLink) parent.folder.Reset();
        levels_.push_back(std::move(child));
    }

    void Leave() {
        const Level child = std::move(levels_.back());
        levels_.pop_back();
        if (levels_.empty()) return;
        Level& parent = levels_.back();
        if (parent.folder.IsOpen()) return;
        if (child.folder.IsOpen()) {
            Descriptor up(::openat(child.folder.Get(), "..", kFolderFlags));
            if (IsLevel(up, parent)) {
                parent.folder = std::move(up);
                return;
            }
        }
        if (Reach(levels_.size() - 1)) return;
        // Moved away and something else in its place: its other subfolders cannot
        // be found where it was met. Leaving it, its own parent is reached the same way.
        if (parent.next < parent.subfolders.size()) {
            path_.resize(parent.pathSize);
            visitor_.Unreadable(path_ + kSeparator, "it was moved while it was scanned; not all of it was seen");
            parent.next = parent.subfolders.size();
        }
    }

    // Opens the level again the way it was met: from the nearest level above that is
    // open, or from the start by its path, name by name, each still the folder it was.
    bool Reach(std::size_t index) {
        std::size_t from = index;
        while (from > 0 && !levels_[from].folder.IsOpen()) --from;
        if (!levels_[from].folder.IsOpen()) {
            Descriptor start(::open(WithoutTrailingSeparators(start_).c_str(), kFolderFlags));
            if (!IsLevel(start, levels_[0])) return false;
            levels_[0].folder = std::move(start);
        }
        for (std::size_t below = from + 1; below <= index; ++below) {
            Descriptor next(::openat(levels_[below - 1].folder.Get(), levels_[below].name.c_str(), kFolderFlags));
            if (!IsLevel(next, levels_[below])) return false;
            // As on the way down: a level stays open only where ".." below it would not lead back.
            if (!levels_[below].enteredThroughLink) levels_[below - 1].folder.Reset();
            levels_[below].folder = std::move(next);
        }
        return true;
    }

    static bool IsLevel(const Descriptor& folder, const Level& level) {
        struct stat info;
        return folder.IsOpen() && ::fstat(folder.Get(), &info) == 0 && IdentityOf(info) == level.identity;
    }

    WildcardPattern wildcard_;
    TreeVisitor& visitor_;
    std::string start_;
    std::string path_;  // the folder being listed, or the entry being looked at
    std::vector<Level> levels_;
};

}  // namespace

void PosixFileSystem::WalkBelow(const std::string& folder, const std::string& pattern, TreeVisitor& visitor) {
    Walk(pattern, visitor).Run(folder);
}

}  // namespace tolvarin::fs
