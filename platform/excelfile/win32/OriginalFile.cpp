/*
 * Holds the workbook a run works on, from opening through the save that replaces it. The
 * constructor opens it read-write when it is for saving, falling back to read-only, tries to take
 * the mark other runs look for, and records its size, volume serial, file id and last write.
 * Before a save CheckUnchanged compares those records with what the paths lead to now;
 * LetGoForReplace closes the handle for the swap and Replace adopts the saved file's.
 */
#include "platform/excelfile/OriginalFile.h"

#include <io.h>
#include <windows.h>

#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/ReleasedFiles.h"
#include "platform/excelfile/text/WidePaths.h"
#include "platform/excelfile/win32/FileHandles.h"

namespace tolvarin::excelfile {

namespace {

// Far beyond any workbook Excel writes; reading more would only exhaust memory.
constexpr std::uint64_t kMaxWorkbookSize = 1ull << 31;
// Reads go in pieces a single ReadFile takes.
constexpr std::size_t kReadPiece = 1u << 30;

// Shared by a read-only open that succeeded beside such a program and by one that failed, so both
// name the same cause.
constexpr const char* kInUseByProgram = "it is in use by another program, which keeps others from writing it";

void CloseQuietly(int& descriptor) {
    if (descriptor >= 0) ::_close(descriptor);
    // Setting -1 makes a second call, as the destructor makes after LetGoForReplace, do nothing.
    descriptor = -1;
}

// Opening path failed for the error the last Windows call left.
Failure OpenFailureForLastError(const std::string& path) {
    const DWORD error = ::GetLastError();
    return OpenFailure(win32::KindOfWindowsError(error), path, text::SystemMessage(error));
}

std::string NameOf(const std::wstring& longPath) {
    const std::size_t slash = longPath.find_last_of(L'\\');
    return text::Narrow(slash == std::wstring::npos ? longPath : longPath.substr(slash + 1));
}

// The path with links and short names resolved, in the long form.
std::wstring FinalPath(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        // When the buffer is big enough the call returns the length without terminator, else the
        // size it needs with one: a 300-character path in 260 slots returns 301, the buffer grows
        // to 302, and the second call returns 300.
        const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.assign(length + 1, L'\0');
    }
    return {};
}

}  // namespace

std::string LockForSaving(int descriptor, bool writable) {
    // Exclusive when saving, shared when only reading: shared marks coexist, but a saving run's
    // mark and any other mark exclude each other.
    if (win32::LockMark(win32::HandleOf(descriptor), writable)) return {};
    return "it is in use by another Tolvarin run";
}

OriginalFile::OriginalFile(const std::string& path, FileAccess access) : path_(path), access_(access) {
    try {
        OpenAndLock();
    } catch (...) {
        CloseQuietly(descriptor_);
        throw;
    }
}

OriginalFile::~OriginalFile() { CloseQuietly(descriptor_); }

void OriginalFile::OpenAndLock() {
    const std::wstring longPath = text::LongPath(path_);
    if (longPath.empty()) throw OpenFailure(FailureKind::PathNotFound, path_, "the path is not one Windows takes");
    // Others may read the workbook while it is worked on, and delete or rename it (a
    // save then notices), but not write it.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    writable_ = access_ == FileAccess::kForSaving;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Stays ERROR_SUCCESS when not saving, so the read-only open below runs without the sharing
    // fallback.
    DWORD error = ERROR_SUCCESS;
    if (writable_) {
        file = ::CreateFileW(longPath.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        error = ::GetLastError();
    }
    bool inUse = false;
    if (file == INVALID_HANDLE_VALUE) {
        writable_ = false;
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            throw OpenFailure(FailureKind::NotFound, path_, "the file does not exist");
        // Held open by a program that keeps writers out (Excel does): it is read all
        // the same, with a share mode that lets that program go on, and not saved.
        inUse = win32::IsSharingViolation(error);
        file = ::CreateFileW(longPath.c_str(), GENERIC_READ,
                             inUse ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : share, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                throw OpenFailure(FailureKind::NotFound, path_, "the file does not exist");
            if (win32::IsSharingViolation(error)) throw OpenFailure(FailureKind::InUse, path_, kInUseByProgram);
            // A folder opened without backup semantics fails with access denied; the second test
            // rules out INVALID_FILE_ATTRIBUTES, whose bits include the folder bit.
            if (error == ERROR_ACCESS_DENIED && (::GetFileAttributesW(longPath.c_str()) & FILE_ATTRIBUTE_DIRECTORY) &&
                ::GetFileAttributesW(longPath.c_str()) != INVALID_FILE_ATTRIBUTES)
                throw OpenFailure(FailureKind::NotAWorkbook, path_, "it is a folder, not a workbook");
            throw OpenFailure(win32::KindOfWindowsError(error), path_, text::SystemMessage(error));
        }
    }
    // From here the descriptor owns the handle, so later throws are cleaned up by the
    // constructor's catch.
    descriptor_ = win32::DescriptorFor(file, writable_);
    if (descriptor_ < 0) throw OpenFailure(FailureKind::FileAccess, path_, "no descriptor is left for it");
    // Any handle not to a disk file, such as a pipe or device, is refused.
    if (::GetFileType(file) != FILE_TYPE_DISK) throw OpenFailure(FailureKind::NotAWorkbook, path_, "it is not a regular file");

    heldElsewhere_.reset();
    if (inUse) heldElsewhere_ = kInUseByProgram;
    const std::string held = LockForSaving(descriptor_, writable_);
    if (!held.empty() && !heldElsewhere_) heldElsewhere_ = held;

    // The resolved path names the file for display, for CheckUnchanged and for placing new files
    // beside it.
    const std::wstring finalPath = FinalPath(file);
    const std::wstring& resolved = finalPath.empty() ? longPath : finalPath;
    resolved_ = text::DisplayPath(resolved);
    name_ = NameOf(resolved);
    ReadIdentity();
    if ((identity_.st_mode & S_IFMT) == S_IFDIR) throw OpenFailure(FailureKind::NotAWorkbook, path_, "it is a folder, not a workbook");
    // An empty file is no workbook, and one above 2 GiB (1 << 31) is refused before ReadAll
    // allocates it.
    if (identity_.st_size == 0) throw OpenFailure(FailureKind::NotAWorkbook, path_, "the file is empty");
    if (static_cast<std::uint64_t>(identity_.st_size) > kMaxWorkbookSize)
        throw OpenFailure(FailureKind::OverBudget, path_, "the file is too large for a workbook");
}

// identity_ carries what the shared code reads (size, kind, rights, links); the
// members beside it what Windows tells files apart by.
void OriginalFile::ReadIdentity() {
    win32::FileStamp stamp;
    if (!win32::StampOf(win32::HandleOf(descriptor_), stamp)) throw OpenFailureForLastError(path_);
    // Zeroed first so every field the stamp does not fill reads 0; a failed stamp has already
    // thrown, leaving the old values.
    identity_ = {};
    identity_.st_size = static_cast<decltype(identity_.st_size)>(stamp.size);
    identity_.st_nlink = static_cast<decltype(identity_.st_nlink)>(stamp.links);
    identity_.st_dev = stamp.volumeSerial;
    const bool directory = (stamp.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (stamp.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // The read-only attribute leaves S_IWRITE out, which CheckMaySave turns into a refusal.
    identity_.st_mode = static_cast<decltype(identity_.st_mode)>((directory ? S_IFDIR : S_IFREG) | S_IREAD |
                                                                 (readOnly ? 0 : S_IWRITE));
    volumeSerial_ = stamp.volumeSerial;
    fileId_ = stamp.fileId;
    lastWrite_ = stamp.lastWrite;
}

std::vector<std::uint8_t> OriginalFile::ReadAll() const {
    // Sized from the identity read at open; a file that grew since has only that many bytes read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(identity_.st_size));
    const HANDLE file = win32::HandleOf(descriptor_);
    std::size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED at{};
        // Positional reads through OVERLAPPED: the offset is split into halves, so 2^30 bytes done
        // gives Offset 0x40000000 and OffsetHigh 0.
        at.Offset = static_cast<DWORD>(done);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(done) >> 32);
        DWORD got = 0;
        // At most kReadPiece (1 GiB) per call, so the 2 GiB limit takes two reads.
        const DWORD want = static_cast<DWORD>(std::min(bytes.size() - done, kReadPiece));
        if (!::ReadFile(file, bytes.data() + done, want, &got, &at) && ::GetLastError() != ERROR_HANDLE_EOF)
            throw OpenFailureForLastError(path_);
        // Nothing read before the expected size means the file shrank, and stops the loop.
        if (got == 0) throw OpenFailure(FailureKind::ChangedElsewhere, path_, "the file became shorter while it was read");
        done += got;
    }
    return bytes;
}

const std::string& OriginalFile::ResolvedPath() const { return resolved_; }

void OriginalFile::CheckUnchanged() const {
    // The file that was read, by its resolved name, then by the path the user named.
    for (const std::string& path : {resolved_, path_}) {
        // Each name must still open, lead to the same volume and file id, and show the size and
        // last write recorded at open or after the last Replace.
        const HANDLE now = win32::OpenForAttributes(text::LongPath(path));
        if (now == INVALID_HANDLE_VALUE) {
            if (&path == &path_)
                throw SaveFailure(FailureKind::ChangedElsewhere, path_, "the path no longer leads to the file that was read (a link was pointed "
                                         "elsewhere or a folder renamed meanwhile)");
            throw SaveFailure(FailureKind::ChangedElsewhere, path_, "it was deleted or renamed by another program while Tolvarin worked on it, so "
                                     "the new content was not put in its place");
        }
        win32::FileStamp stamp;
        const bool read = win32::StampOf(now, stamp);
        ::CloseHandle(now);
        if (!read || stamp.volumeSerial != volumeSerial_ || stamp.fileId != fileId_) {
            if (&path == &path_)
                throw SaveFailure(FailureKind::ChangedElsewhere, path_, "the path no longer leads to the file that was read (a link was pointed "
                                         "elsewhere or a folder renamed meanwhile)");
            throw SaveFailure(FailureKind::ChangedElsewhere, path_, "it was deleted or renamed by another program while Tolvarin worked on it, so "
                                     "the new content was not put in its place");
        }
        if (stamp.size != static_cast<std::uint64_t>(identity_.st_size) || stamp.lastWrite != lastWrite_)
            throw SaveFailure(FailureKind::ChangedElsewhere, path_, "it was changed by another program while Tolvarin worked on it; that program's "
                                     "version was kept as it is");
    }
}

bool OriginalFile::IsAt(const std::string& path) const {
    // False on any failure to open or stamp; true only for the same volume serial and file id,
    // whatever name leads there.
    const HANDLE other = win32::OpenForAttributes(text::LongPath(path));
    if (other == INVALID_HANDLE_VALUE) return false;
    win32::FileStamp stamp;
    const bool read = win32::StampOf(other, stamp);
    ::CloseHandle(other);
    return read && stamp.volumeSerial == volumeSerial_ && stamp.fileId == fileId_;
}

void OriginalFile::LetGoForReplace() { CloseQuietly(descriptor_); }

void OriginalFile::Replace(int newDescriptor) {
    // Closes whatever is still held, then owns newDescriptor, which may be -1 when the saved file
    // could not be reopened.
    CloseQuietly(descriptor_);
    descriptor_ = newDescriptor;
    heldElsewhere_.reset();
    // The save is done: a file that cannot be looked at now is no failure of it.
    try {
        // Refreshing the identity makes a later CheckUnchanged compare against the saved file;
        // with -1 the old record stays.
        if (descriptor_ >= 0) ReadIdentity();
    } catch (const Failure&) {
    }
}

}  // namespace tolvarin::excelfile
