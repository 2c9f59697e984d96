#include "cli/ExportFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "cli/Descriptor.h"

namespace tolvarin::cli {

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// The hidden name a file's new content is written under: short and of one length,
// so that whatever name the folder takes for the file leaves room for it.
constexpr const char* kTemporaryPrefix = ".~tolvarin-";
constexpr std::size_t kTemporaryLetters = 6;

std::string TemporaryName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::random_device device;
    std::string name = kTemporaryPrefix;
    for (std::size_t i = 0; i < kTemporaryLetters; ++i) name += kLetters[device() % (sizeof kLetters - 1)];
    return name;
}

// The new file takes the old one's permissions and, where the system lets it,
// its owner and group; setuid, setgid and sticky bits are not carried over.
void KeepModeAndOwner(int fd, const ExistingFile& old, const std::string& path) {
    if (::fchown(fd, old.owner, old.group) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.group) != 0) {
        // Not the old group either: the new file keeps the user's own, as any file they make.
    }
    if (::fchmod(fd, old.mode & 0777) != 0) throw Stop{SystemError("cannot keep the permissions of", path)};
}

}  // namespace

std::string ReadOnlyRefusal(const std::vector<std::string>& paths) {
    std::string named;
    for (const std::string& path : paths) named += (named.empty() ? "" : ", ") + path;
    if (paths.size() == 1)
        return named + " is read-only, so it is not replaced. Make it writable (chmod u+w) or export into another "
                       "folder.";
    return named + " are read-only, so they are not replaced. Make them writable (chmod u+w) or export into another "
                   "folder.";
}

// The folder is opened once: every file is then made and renamed relative to it,
// so nothing lands outside it whatever links it holds. A link of a file's name is
// replaced, not followed (QSaveFile would follow it, out of the folder). One flush
// for the lot, rather than one per file: a project of tens of thousands of modules
// would otherwise wait for the disk as many times.
ExportFolder::ExportFolder(const std::string& folder) : path_(folder) {
    std::error_code error;
    made_ = std::filesystem::create_directories(folder, error);
    if (error) throw Stop{"cannot make the folder " + folder + ": " + error.message()};
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) throw Stop{SystemError("cannot open the folder", folder)};
}

ExportFolder::~ExportFolder() {
    for (const Pending& file : pending_) ::unlinkat(folder_, file.temporary.c_str(), 0);
    ::close(folder_);
}

std::string ExportFolder::PathOf(const std::string& name) const { return path_ + "/" + name; }

std::optional<ExistingFile> ExportFolder::Existing(const std::string& name) const {
    struct stat info;
    if (::fstatat(folder_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // Read-only as the system sees files: its owner may not write it.
    return ExistingFile{(info.st_mode & S_IWUSR) == 0, static_cast<unsigned>(info.st_mode), info.st_uid, info.st_gid};
}

void ExportFolder::Write(const std::string& name, const std::string& bytes, const std::optional<ExistingFile>& existing) {
    const std::string path = PathOf(name);
    if (existing && existing->readOnly) throw Stop{ReadOnlyRefusal({path})};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = TemporaryName();
        // New files get what the user's umask leaves of read and write for all.
        fd = ::openat(folder_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) throw Stop{SystemError("cannot write", path)};
    }
    pending_.push_back({temporary, name});
    const Descriptor file(fd);
    if (existing) KeepModeAndOwner(file.get(), *existing, path);
    if (!WriteAll(file.get(), bytes)) throw Stop{SystemError("cannot write", path)};
}

void ExportFolder::PutInPlace(const std::function<void(const std::string& name)>& placed) {
    if (::syncfs(folder_) != 0) throw Stop{SystemError("cannot flush the files written in", path_)};
    while (!pending_.empty()) {
        const Pending file = pending_.front();
        if (::renameat(folder_, file.temporary.c_str(), folder_, file.name.c_str()) != 0)
            throw Stop{SystemError("cannot replace", PathOf(file.name))};
        pending_.pop_front();
        placed(file.name);
    }
}

void ExportFolder::Flush() {
    if (::fsync(folder_) != 0) throw Stop{SystemError("cannot flush the folder", path_)};
}

}  // namespace tolvarin::cli
