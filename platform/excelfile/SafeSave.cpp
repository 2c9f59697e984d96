#include "platform/excelfile/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <set>

#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/SaveSteps.h"

namespace tolvarin::excelfile {

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// A run killed between naming its new file and the rename leaves the named file
// behind; it is ours to remove once no live process holds its lock.
void RemoveLeftover(int folder, const std::string& hiddenName, const std::string& path) {
    const int leftover = ::openat(folder, hiddenName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (leftover < 0) return;  // none, or nothing we would touch
    struct stat info {};
    const bool regular = ::fstat(leftover, &info) == 0 && S_ISREG(info.st_mode);
    const bool free = regular && LockForSaving(leftover, true).empty();
    if (free) ::unlinkat(folder, hiddenName.c_str(), 0);
    ::close(leftover);
    if (regular && !free) throw SaveFailure(FailureKind::InUse, path, "another Tolvarin run is saving it at this moment");
}

int OpenHidden(int folder, const std::string& hiddenName) {
    return ::openat(folder, hiddenName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool OnReadOnlyFileSystem(int descriptor) {
    struct statvfs info {};
    return ::fstatvfs(descriptor, &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

}  // namespace

void CheckMaySave(const OriginalFile& original) {
    const std::string& path = original.Path();
    if (original.HeldElsewhere()) throw SaveFailure(FailureKind::InUse, path, *original.HeldElsewhere());
    if (original.OpenedForReading()) throw SaveFailure(FailureKind::NoPermission, path, "it was opened only to be read");
    // The folder takes the new file; the file itself may be mounted on its own.
    if (OnReadOnlyFileSystem(original.Folder()) || OnReadOnlyFileSystem(original.Descriptor()))
        throw SaveFailure(FailureKind::ReadOnlyFileSystem, path, kReadOnlyFileSystem);
    const struct stat& info = original.Identity();
    if (!(info.st_mode & S_IWUSR)) throw ReadOnlyFileRefusal(path);
    if (::faccessat(original.Folder(), original.Name().c_str(), W_OK, AT_EACCESS) != 0)
        throw SaveFailure(errno == EROFS ? FailureKind::ReadOnlyFileSystem : FailureKind::NoPermission, path,
                          errno == EROFS ? kReadOnlyFileSystem : "you do not have the right to change it");
    if (info.st_nlink > 1) throw HardLinksRefusal(path, info.st_nlink);
}

namespace {

void CopyExtendedAttributes(int from, int to, const std::string& path) {
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) {
        if (errno == ENOTSUP) return;
        throw SaveFailure(KindOfErrno(errno), path, "its extended attributes cannot be read (" + ErrnoText(errno) + ")");
    }
    if (size == 0) return;
    std::vector<char> names(static_cast<std::size_t>(size) + 1, '\0');
    size = ::flistxattr(from, names.data(), names.size());
    if (size < 0) throw SaveFailure(KindOfErrno(errno), path, "its extended attributes cannot be read (" + ErrnoText(errno) + ")");
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        std::vector<char> value;
        ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length >= 0) {
            value.resize(static_cast<std::size_t>(length));
            length = ::fgetxattr(from, name, value.data(), value.size());
        }
        // The access control list travels as one of these attributes.
        if (length < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(length), 0) != 0)
            throw SaveFailure(KindOfErrno(errno), path, "its extended attribute \"" + std::string(name) +
                                        "\" cannot be carried over to the saved file (" + ErrnoText(errno) + ")");
    }
}

}  // namespace

void CheckMayMakeCopy(const OriginalFile& original, const std::string& copyPath, const std::string& copyName) {
    if (OnReadOnlyFileSystem(original.Folder()))
        throw SaveFailure(FailureKind::ReadOnlyFileSystem, original.Path(), "the file system of its folder is mounted read-only, so no copy can be "
                                           "made beside it");
    struct stat info {};
    if (::fstatat(original.Folder(), copyName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        throw CopyNameTaken(copyPath, original.Path());
    if (errno != ENOENT) throw SaveFailure(KindOfErrno(errno), copyPath, "its folder cannot be looked at (" + ErrnoText(errno) + ")");
}

NewFile::NewFile(const OriginalFile& original)
    : path_(original.Path()), hiddenName_(HiddenNameFor(original.Name())) {
    Create(original);
}

NewFile::NewFile(const OriginalFile& original, std::string copyPath, std::string copyName)
    : path_(original.Path()),
      copyPath_(std::move(copyPath)),
      copyName_(std::move(copyName)),
      hiddenName_(HiddenNameFor(copyName_)) {
    Create(original);
}

void NewFile::Create(const OriginalFile& original) {
    folder_ = original.Folder();
    try {
        // Unnamed until it replaces the original: a kill leaves nothing behind.
        descriptor_ = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (descriptor_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            descriptor_ = OpenHidden(folder_, hiddenName_);
            // What a killed save left under the name goes only when the name is wanted.
            if (descriptor_ < 0 && errno == EEXIST) {
                RemoveLeftover(folder_, hiddenName_, path_);
                descriptor_ = OpenHidden(folder_, hiddenName_);
            }
            named_ = descriptor_ >= 0;
        }
        if (descriptor_ < 0 && errno == EROFS) throw SaveFailure(errno == EROFS ? FailureKind::ReadOnlyFileSystem : FailureKind::NoPermission, path_, kReadOnlyFileSystem);
        if (descriptor_ < 0)
            throw SaveFailure(KindOfErrno(errno), path_, "no new file can be made in its folder (" + ErrnoText(errno) + ")");
        LockForSaving(descriptor_, true);
        // Before any content: a file this user cannot give the original's owner is
        // refused before the work of writing it.
        CopyOwnerAndRights(original);
    } catch (...) {
        Discard();
        throw;
    }
}

NewFile::~NewFile() { Discard(); }

void NewFile::Discard() {
    if (descriptor_ >= 0 && named_ && !replaced_) {
        // Only the file this save made: the name may have been taken over meanwhile.
        struct stat mine {}, atName {};
        if (::fstat(descriptor_, &mine) == 0 &&
            ::fstatat(folder_, hiddenName_.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
            mine.st_dev == atName.st_dev && mine.st_ino == atName.st_ino)
            ::unlinkat(folder_, hiddenName_.c_str(), 0);
    }
    if (descriptor_ >= 0 && !replaced_) ::close(descriptor_);
    descriptor_ = -1;
}

namespace {

// A stream straight onto the new file's descriptor, which stays open after the
// stream is closed. It keeps its own position, as the package writer seeks back
// to fill in sizes.
struct DescriptorStream {
    int descriptor;
    off64_t position = 0;
    off64_t end = 0;
    int error = 0;  // why the last write stopped short
};

ssize_t WriteToDescriptor(void* cookie, const char* data, std::size_t size) {
    auto& stream = *static_cast<DescriptorStream*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t now = ::pwrite(stream.descriptor, data + done, size - done, stream.position);
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) {
            // A regular file that takes nothing more has no room left.
            stream.error = now < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(now);
        stream.position += now;
    }
    stream.end = std::max(stream.end, stream.position);
    return static_cast<ssize_t>(done);
}

int SeekInDescriptor(void* cookie, off64_t* offset, int whence) {
    auto& stream = *static_cast<DescriptorStream*>(cookie);
    const off64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream.position : stream.end;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return errno = EINVAL, -1;
    if (from + *offset < 0) return errno = EINVAL, -1;
    stream.position = *offset = from + *offset;
    return 0;
}

// A small workbook goes to the disk in one write.
constexpr std::size_t kWriteBuffer = 64 * 1024;

// From this size on a new file's writing to the disk begins at once, beside the
// work on the next workbooks; below it, the one flush of the group writes it.
constexpr std::uint64_t kFlushEarlyFrom = 1 << 20;

}  // namespace

void NewFile::Write(const std::function<void(std::FILE*)>& write) {
    cookie_io_functions_t functions{};
    functions.write = WriteToDescriptor;
    functions.seek = SeekInDescriptor;
    DescriptorStream stream{descriptor_};
    std::FILE* file = ::fopencookie(&stream, "wb", functions);
    if (!file) throw SaveFailure(KindOfErrno(errno), path_, ErrnoText(errno));
    const std::unique_ptr<char[]> buffer(new char[kWriteBuffer]);
    std::setvbuf(file, buffer.get(), _IOFBF, kWriteBuffer);
    try {
        write(file);
        if (std::fflush(file) == 0) Interfere(SaveMoment::kWritten, descriptor_);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    std::fclose(file);
    written_ = static_cast<std::uint64_t>(stream.end);
    if (!flushed) {
        const int error = stream.error != 0 ? stream.error : EIO;
        throw SaveFailure(KindOfErrno(error), path_, "the new content could not be written (" + ErrnoText(error) + ")");
    }
}

void NewFile::CopyOwnerAndRights(const OriginalFile& original) {
    const struct stat& wanted = original.Identity();
    if (!copyName_.empty()) {
        // A copy is this user's new file: readable as the original is, and theirs to change.
        if (::fchmod(descriptor_, (wanted.st_mode & 0777) | S_IWUSR) != 0) throw SaveFailure(KindOfErrno(errno), path_, ErrnoText(errno));
        return;
    }
    struct stat made {};
    if (::fstat(descriptor_, &made) != 0) throw SaveFailure(KindOfErrno(errno), path_, ErrnoText(errno));
    if ((made.st_uid != wanted.st_uid || made.st_gid != wanted.st_gid) &&
        ::fchown(descriptor_, wanted.st_uid, wanted.st_gid) != 0)
        throw SaveFailure(FailureKind::NoPermission, path_, "it belongs to user " + std::to_string(wanted.st_uid) + " and group " +
                                     std::to_string(wanted.st_gid) +
                                     ", and a saved copy made by you could not keep that owner and group; ask its "
                                     "owner to save it");
    if (::fchmod(descriptor_, wanted.st_mode & 07777) != 0) throw SaveFailure(KindOfErrno(errno), path_, ErrnoText(errno));
    CopyExtendedAttributes(original.Descriptor(), descriptor_, path_);
}

std::uint64_t NewFile::Size() const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) throw SaveFailure(KindOfErrno(errno), path_, ErrnoText(errno));
    return static_cast<std::uint64_t>(info.st_size);
}

void NewFile::StartFlush() {
    if (written_ >= kFlushEarlyFrom) ::sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void NewFile::Flush() {
    if (::fsync(descriptor_) != 0)
        throw SaveFailure(KindOfErrno(errno), path_, "the disk did not take the new content (" + ErrnoText(errno) + ")");
}

namespace {

// Set once linking a descriptor directly was refused: systems before Linux 6.10 let
// only privileged users do so.
std::atomic<bool> directLinkRefused{false};

}  // namespace

// Gives the unnamed new file a name in its folder; fails with EEXIST when the name
// is taken. The descriptor itself is linked where the system allows it, which costs
// no lookup; elsewhere /proc names it, which needs no privilege.
int NewFile::LinkUnnamed(const std::string& name) const {
    if (!directLinkRefused.load(std::memory_order_relaxed)) {
        const int linked = ::linkat(descriptor_, "", folder_, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0 || errno != ENOENT) return linked;
        directLinkRefused.store(true, std::memory_order_relaxed);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
    return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
}

// The copy's name is taken in one step that fails when the name is there already,
// so a file that appeared since the first look is never replaced.
void NewFile::NameCopy() {
    int named = -1;
    if (!named_) {
        named = LinkUnnamed(copyName_);
    } else {
        named = ::renameat2(folder_, hiddenName_.c_str(), folder_, copyName_.c_str(), RENAME_NOREPLACE);
        if (named != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without that rename: a second name, then the hidden one goes.
            named = ::linkat(folder_, hiddenName_.c_str(), folder_, copyName_.c_str(), 0);
            if (named == 0) ::unlinkat(folder_, hiddenName_.c_str(), 0);
        }
    }
    if (named != 0) {
        if (errno == EEXIST) throw CopyNameTaken(copyPath_, path_);
        throw SaveFailure(KindOfErrno(errno), copyPath_, "the copy cannot be named in its folder (" + ErrnoText(errno) + ")");
    }
}

void NewFile::Replace(OriginalFile& original) {
    if (!copyName_.empty()) {
        Interfere(SaveMoment::kBeforeReplace, descriptor_);
        // A copy of content that has changed since it was read would be no copy of the file.
        original.CheckUnchanged();
        NameCopy();
        return;
    }
    if (!named_) {
        int linked = LinkUnnamed(hiddenName_);
        if (linked != 0 && errno == EEXIST) {
            // Left by a save killed between naming and renaming, or another run's
            // save at this very moment, which still holds its lock.
            RemoveLeftover(folder_, hiddenName_, path_);
            linked = LinkUnnamed(hiddenName_);
        }
        if (linked != 0) {
            if (errno == EEXIST) throw SaveFailure(FailureKind::InUse, path_, "another Tolvarin run is saving it at this moment");
            throw SaveFailure(KindOfErrno(errno), path_, "the new file cannot be named in its folder (" + ErrnoText(errno) + ")");
        }
        named_ = true;
    }
    Interfere(SaveMoment::kBeforeReplace, descriptor_);
    original.CheckUnchanged();
    if (::renameat(folder_, hiddenName_.c_str(), folder_, original.Name().c_str()) != 0)
        throw SaveFailure(KindOfErrno(errno), path_, "the new file cannot take the original's place (" + ErrnoText(errno) + ")");
    replaced_ = true;
    original.Replace(descriptor_);
    descriptor_ = -1;
}

namespace {

// The folder each new file was made in, which is on the new file's file system.
using FolderKey = std::optional<std::pair<dev_t, ino_t>>;

// Several files: one flush for each file system; should one fail, each file alone
// tells which did not make it.
void FlushAll(std::vector<Replacement>& replacements, const std::vector<FolderKey>& folders) {
    for (Replacement& item : replacements) Interfere(SaveMoment::kFlushing, item.file->Descriptor());
    if (replacements.size() == 1) {
        try {
            replacements[0].file->Flush();
        } catch (const Failure& failure) {
            replacements[0].failure = failure;
        }
        return;
    }
    std::set<dev_t> flushed;
    bool allFlushed = true;
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        if (!folders[i]) {
            allFlushed = false;
            continue;
        }
        if (!flushed.insert(folders[i]->first).second) continue;
        if (::syncfs(replacements[i].file->Descriptor()) != 0) allFlushed = false;
    }
    if (allFlushed && !flushed.empty()) return;
    for (Replacement& item : replacements) try {
            item.file->Flush();
        } catch (const Failure& failure) {
            item.failure = failure;
        }
}

bool FlushFolder(int folder) {
    if (::fsync(folder) == 0) return true;
    if (errno != EBADF) return false;
    // A folder opened only as a place (it may not be read): open it to flush it.
    const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) return false;
    const bool done = ::fsync(readable) == 0;
    ::close(readable);
    return done;
}

}  // namespace

namespace {

// Flushes run on a thread of their own while the caller's wait keeps turning on
// this one; the work only touches descriptors that stay open until it returns.
void WaitFor(const std::function<void()>& work, const std::function<void()>& whileWaiting) {
    if (!whileWaiting) return work();
    auto done = std::async(std::launch::async, work);
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) whileWaiting();
    done.get();
}

}  // namespace

void ReplaceTogether(std::vector<Replacement>& replacements, const std::function<void()>& whileFlushing) {
    std::vector<FolderKey> folders(replacements.size());
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        struct stat folder {};
        if (::fstat(replacements[i].original->Folder(), &folder) == 0) folders[i] = std::make_pair(folder.st_dev, folder.st_ino);
    }
    WaitFor([&replacements, &folders] { FlushAll(replacements, folders); }, whileFlushing);
    for (Replacement& item : replacements) {
        if (item.failure) continue;
        try {
            item.file->Replace(*item.original);
        } catch (const Failure& failure) {
            item.failure = failure;
        }
    }
    // Each folder once, however many of its files were saved.
    WaitFor(
        [&replacements, &folders] {
            std::map<std::pair<dev_t, ino_t>, bool> folderFlushed;
            for (std::size_t i = 0; i < replacements.size(); ++i) {
                Replacement& item = replacements[i];
                if (item.failure || !folders[i]) continue;
                auto [entry, first] = folderFlushed.try_emplace(*folders[i], false);
                if (first) entry->second = FlushFolder(item.original->Folder());
                item.folderFlushed = entry->second;
            }
        },
        whileFlushing);
}

}  // namespace tolvarin::excelfile
