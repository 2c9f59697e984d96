#include "platform/excelfile/OriginalFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/ReleasedFiles.h"

namespace tolvarin::excelfile {

namespace {

// Far beyond any workbook Excel writes; reading more would only exhaust memory.
constexpr std::uint64_t kMaxWorkbookSize = 1ull << 31;
// The name is opened again when the file behind it was swapped between opening and
// locking; a file swapped this often is being rewritten by someone else.
constexpr int kOpenAttempts = 3;

std::string ErrnoText(int error) { return std::strerror(error); }

bool SameTimes(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

void CloseQuietly(int& descriptor) {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
}

}  // namespace

std::string LockForSaving(int descriptor, bool writable) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct flock lock {};
        lock.l_type = writable ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(descriptor, F_OFD_SETLK, &lock) == 0) return {};
        // A file system without such locks: the check before replacing still guards it.
        if (errno != EAGAIN && errno != EACCES) return {};
        struct flock holder {};
        holder.l_type = F_WRLCK;
        holder.l_whence = SEEK_SET;
        if (::fcntl(descriptor, F_OFD_GETLK, &holder) != 0) return "it is locked by another program";
        if (holder.l_type == F_UNLCK) continue;  // let go in between: try again
        // Open-file-description locks, which Tolvarin takes, show no process.
        if (holder.l_pid == -1) return "it is in use by another Tolvarin run";
        return "it is locked by another program (process " + std::to_string(holder.l_pid) + ")";
    }
    return "it is locked by another program";
}

OriginalFile::OriginalFile(const std::string& path, FileAccess access) : path_(path), access_(access) {
    try {
        OpenAndLock();
    } catch (...) {
        CloseQuietly(descriptor_);
        CloseQuietly(folder_);
        throw;
    }
}

OriginalFile::~OriginalFile() {
    CloseQuietly(descriptor_);
    CloseQuietly(folder_);
}

namespace {

// The folder part and the name of a path that ends in a name of its own, or
// nothing when it ends in "/", "." or "..".
std::optional<std::pair<std::string, std::string>> FolderAndName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return std::make_pair(std::move(folder), std::move(name));
}

}  // namespace

bool OriginalFile::OpenIn(const std::string& folder, bool& writable) {
    CloseQuietly(descriptor_);
    CloseQuietly(folder_);
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return false;
    // Not blocking: a named pipe under a workbook's name must not hang the open.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    writable = access_ == FileAccess::kForSaving;
    if (writable) descriptor_ = ::openat(folder_, name_.c_str(), O_RDWR | flags);
    const bool mayNotWrite = errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY;
    if (!writable || (descriptor_ < 0 && mayNotWrite)) {
        writable = false;
        descriptor_ = ::openat(folder_, name_.c_str(), O_RDONLY | flags);
    }
    return descriptor_ >= 0;
}

void OriginalFile::OpenAndLock() {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        bool writable = false;
        // Most paths end in the workbook's own name: opening their folder resolves
        // every link on the way in one step. Any other path, and any that does not
        // open so (its last name a link, or a failure to tell), is resolved whole.
        const auto parts = FolderAndName(path_);
        if (parts) {
            resolved_.clear();  // found from the folder's descriptor when it is asked for
            name_ = parts->second;
        }
        if (!parts || !OpenIn(parts->first, writable)) {
            // Links are resolved here and only here.
            std::unique_ptr<char, decltype(&std::free)> real(::realpath(path_.c_str(), nullptr), &std::free);
            if (!real) {
                if (errno == ENOENT || errno == ENOTDIR) throw OpenFailure(FailureKind::NotFound, path_, "the file does not exist");
                throw OpenFailure(KindOfErrno(errno), path_, ErrnoText(errno));
            }
            resolved_ = real.get();
            const std::size_t slash = resolved_.rfind('/');
            name_ = resolved_.substr(slash + 1);
            if (name_.empty()) throw OpenFailure(FailureKind::NotAWorkbook, path_, "it is a folder, not a workbook");
            if (!OpenIn(slash == 0 ? "/" : resolved_.substr(0, slash), writable)) {
                if (folder_ < 0) throw OpenFailure(KindOfErrno(errno), path_, "its folder cannot be opened (" + ErrnoText(errno) + ")");
                if (errno == ELOOP) continue;  // the name became a link after it was resolved
                if (errno == EISDIR) throw OpenFailure(FailureKind::NotAWorkbook, path_, "it is a folder, not a workbook");
                if (errno == ENOENT) throw OpenFailure(FailureKind::NotFound, path_, "the file does not exist");
                throw OpenFailure(KindOfErrno(errno), path_, ErrnoText(errno));
            }
        }
        // Locked before anything is learnt of it: the status that a save compares
        // against is the one of the locked file, and the name must still lead to it.
        const std::string held = LockForSaving(descriptor_, writable);
        heldElsewhere_.reset();
        if (!held.empty()) heldElsewhere_ = held;
        if (::fstat(descriptor_, &identity_) != 0) throw OpenFailure(KindOfErrno(errno), path_, ErrnoText(errno));
        if (S_ISDIR(identity_.st_mode)) throw OpenFailure(FailureKind::NotAWorkbook, path_, "it is a folder, not a workbook");
        if (!S_ISREG(identity_.st_mode)) throw OpenFailure(FailureKind::NotAWorkbook, path_, "it is not a regular file");

        struct stat atName {};
        if (::fstatat(folder_, name_.c_str(), &atName, AT_SYMLINK_NOFOLLOW) != 0 ||
            atName.st_dev != identity_.st_dev || atName.st_ino != identity_.st_ino)
            continue;
        if (identity_.st_size == 0) throw OpenFailure(FailureKind::NotAWorkbook, path_, "the file is empty");
        if (static_cast<std::uint64_t>(identity_.st_size) > kMaxWorkbookSize)
            throw OpenFailure(FailureKind::OverBudget, path_, "the file is too large for a workbook");
        return;
    }
    throw OpenFailure(FailureKind::ChangedElsewhere, path_, "another program keeps replacing it");
}

std::vector<std::uint8_t> OriginalFile::ReadAll() const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(identity_.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(descriptor_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw OpenFailure(KindOfErrno(errno), path_, ErrnoText(errno));
        if (got == 0) throw OpenFailure(FailureKind::ChangedElsewhere, path_, "the file became shorter while it was read");
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

void OriginalFile::CheckUnchanged() const {
    struct stat now {};
    if (::fstatat(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        throw SaveFailure(FailureKind::ChangedElsewhere, path_, "it was deleted or renamed by another program while Tolvarin worked on it, so the "
                                 "new content was not put in its place");
    if (now.st_dev != identity_.st_dev || now.st_ino != identity_.st_ino || now.st_size != identity_.st_size ||
        !SameTimes(now.st_mtim, identity_.st_mtim) || !SameTimes(now.st_ctim, identity_.st_ctim))
        throw SaveFailure(FailureKind::ChangedElsewhere, path_, "it was changed by another program while Tolvarin worked on it; that program's "
                                 "version was kept as it is");
    // The path the user named must still lead here: a link pointed elsewhere meanwhile
    // means the user now means another file.
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0 || named.st_dev != identity_.st_dev || named.st_ino != identity_.st_ino)
        throw SaveFailure(FailureKind::ChangedElsewhere, path_, "the path no longer leads to the file that was read (a link was pointed elsewhere "
                                 "or a folder renamed meanwhile)");
}

const std::string& OriginalFile::ResolvedPath() const {
    if (resolved_.empty()) {
        // Where the folder opened is now, as the system names it.
        char folder[PATH_MAX];
        const std::string self = "/proc/self/fd/" + std::to_string(folder_);
        const ssize_t length = ::readlink(self.c_str(), folder, sizeof folder);
        if (length > 0 && static_cast<std::size_t>(length) < sizeof folder && folder[0] == '/') {
            resolved_.assign(folder, static_cast<std::size_t>(length));
            if (resolved_ != "/") resolved_ += '/';
            resolved_ += name_;
        } else if (std::unique_ptr<char, decltype(&std::free)> real(::realpath(path_.c_str(), nullptr), &std::free); real) {
            resolved_ = real.get();
        } else {
            resolved_ = path_;
        }
    }
    return resolved_;
}

bool OriginalFile::IsAt(const std::string& path) const {
    struct stat named {};
    return ::stat(path.c_str(), &named) == 0 && named.st_dev == identity_.st_dev && named.st_ino == identity_.st_ino;
}

void OriginalFile::Replace(int newDescriptor) {
    // The old file's name is gone; nothing waits for its blocks to be freed.
    ReleaseInBackground(descriptor_);
    descriptor_ = newDescriptor;
    heldElsewhere_.reset();
    ::fstat(descriptor_, &identity_);
}

}  // namespace tolvarin::excelfile
