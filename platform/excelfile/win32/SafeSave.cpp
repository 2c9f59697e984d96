#include "platform/excelfile/SafeSave.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <future>
#include <map>

#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/SaveSteps.h"
#include "platform/excelfile/text/WidePaths.h"
#include "platform/excelfile/win32/FileHandles.h"

// On Windows the new file has a name from the start (there are no unnamed files),
// and ReplaceFileW puts it in the original's place: the original's access control
// list, attributes, creation time and alternate data streams (the internet zone mark
// among them) pass to the new file, so the workbook keeps all Windows knows of it.
// Here hiddenName_ holds the new file's whole path, not only its name.
namespace tolvarin::excelfile {

namespace {

// Saving path failed for the error the last Windows call left; the system's words
// go in the clause's brackets, or make the clause when it is empty.
Failure SaveFailureForLastError(const std::string& path, const std::string& clause = {}) {
    const DWORD error = ::GetLastError();
    const std::string words = text::SystemMessage(error);
    return SaveFailure(win32::KindOfWindowsError(error), path, clause.empty() ? words : clause + " (" + words + ")");
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The original's old content while ReplaceFileW works: with a backup name, a
// replace that fails half way leaves every file under a name, never none.
std::string BackupPathFor(const std::string& hiddenPath) { return hiddenPath + "-old"; }

bool OnReadOnlyVolume(HANDLE file) {
    DWORD flags = 0;
    return ::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_READ_ONLY_VOLUME) != 0;
}

bool OnReadOnlyVolume(const std::string& folder) {
    const HANDLE handle = win32::OpenForAttributes(text::LongPath(folder));
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool readOnly = OnReadOnlyVolume(handle);
    ::CloseHandle(handle);
    return readOnly;
}

// A run killed before the replace leaves its new file behind; it is ours to remove
// once no live run holds its mark.
void RemoveLeftover(const std::string& hiddenPath, const std::string& path) {
    const std::wstring wide = text::LongPath(hiddenPath);
    const HANDLE leftover = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (leftover == INVALID_HANDLE_VALUE) {
        if (win32::IsSharingViolation(::GetLastError()))
            throw SaveFailure(FailureKind::InUse, path, "another Tolvarin run is saving it at this moment");
        return;  // none, or nothing we would touch
    }
    const bool free = win32::LockMark(leftover, true);
    if (free) {
        FILE_DISPOSITION_INFO dispose{TRUE};
        ::SetFileInformationByHandle(leftover, FileDispositionInfo, &dispose, sizeof dispose);
    }
    ::CloseHandle(leftover);
    if (!free) throw SaveFailure(FailureKind::InUse, path, "another Tolvarin run is saving it at this moment");
}

}  // namespace

void CheckMaySave(const OriginalFile& original) {
    const std::string& path = original.Path();
    if (original.HeldElsewhere()) throw SaveFailure(FailureKind::InUse, path, *original.HeldElsewhere());
    if (original.OpenedForReading()) throw SaveFailure(FailureKind::NoPermission, path, "it was opened only to be read");
    if (OnReadOnlyVolume(win32::HandleOf(original.Descriptor())))
        throw SaveFailure(FailureKind::ReadOnlyFileSystem, path, kReadOnlyFileSystem);
    const struct stat& info = original.Identity();
    if (!(info.st_mode & S_IWRITE)) throw ReadOnlyFileRefusal(path);
    if (!original.OpenedWritable()) throw SaveFailure(FailureKind::NoPermission, path, "you do not have the right to change it");
    if (info.st_nlink > 1) throw HardLinksRefusal(path, static_cast<unsigned long>(info.st_nlink));
}

void CheckMayMakeCopy(const OriginalFile& original, const std::string& copyPath, const std::string& copyName) {
    const std::string folder = FolderOf(original.ResolvedPath());
    if (OnReadOnlyVolume(folder))
        throw SaveFailure(FailureKind::ReadOnlyFileSystem, original.Path(),
                          "the file system of its folder is mounted read-only, so no copy can be made beside it");
    const std::wstring wide = text::LongPath(folder + "\\" + copyName);
    if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) throw CopyNameTaken(copyPath, original.Path());
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        throw SaveFailure(win32::KindOfWindowsError(error), copyPath,
                          "its folder cannot be looked at (" + text::SystemMessage(error) + ")");
}

NewFile::NewFile(const OriginalFile& original)
    : path_(original.Path()), hiddenName_(FolderOf(original.ResolvedPath()) + "\\" + HiddenNameFor(original.Name())) {
    Create(original);
}

NewFile::NewFile(const OriginalFile& original, std::string copyPath, std::string copyName)
    : path_(original.Path()),
      copyPath_(std::move(copyPath)),
      copyName_(std::move(copyName)),
      hiddenName_(FolderOf(original.ResolvedPath()) + "\\" + HiddenNameFor(copyName_)) {
    Create(original);
}

void NewFile::Create(const OriginalFile&) {
    RemoveLeftover(hiddenName_, path_);
    const std::wstring wide = text::LongPath(hiddenName_);
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || win32::IsSharingViolation(error))
            throw SaveFailure(FailureKind::InUse, path_, "another Tolvarin run is saving it at this moment");
        if (error == ERROR_WRITE_PROTECT) throw SaveFailure(FailureKind::ReadOnlyFileSystem, path_, kReadOnlyFileSystem);
        throw SaveFailure(win32::KindOfWindowsError(error), path_,
                          "no new file can be made in its folder (" + text::SystemMessage(error) + ")");
    }
    named_ = true;
    win32::LockMark(file, true);
    descriptor_ = win32::DescriptorFor(file, true);
    if (descriptor_ < 0) {
        ::DeleteFileW(wide.c_str());
        named_ = false;
        throw SaveFailure(FailureKind::FileAccess, path_, "no descriptor is left for its new file");
    }
}

NewFile::~NewFile() { Discard(); }

void NewFile::Discard() {
    if (descriptor_ >= 0 && named_ && !replaced_) {
        // Through the handle: only the file this save made goes, whatever the name
        // leads to meanwhile.
        FILE_DISPOSITION_INFO dispose{TRUE};
        ::SetFileInformationByHandle(win32::HandleOf(descriptor_), FileDispositionInfo, &dispose, sizeof dispose);
    }
    if (descriptor_ >= 0 && !replaced_) ::_close(descriptor_);
    descriptor_ = -1;
}

void NewFile::Write(const std::function<void(std::FILE*)>& write) {
    const int copy = ::_dup(descriptor_);
    std::FILE* file = copy >= 0 ? ::_fdopen(copy, "wb") : nullptr;
    if (!file) {
        if (copy >= 0) ::_close(copy);
        throw SaveFailure(KindOfErrno(errno), path_, std::strerror(errno));
    }
    try {
        write(file);
        if (std::fflush(file) == 0) Interfere(SaveMoment::kWritten, descriptor_);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int error = errno;
    if (std::fclose(file) != 0 || !flushed) {
        const int failure = flushed ? errno : error;
        throw SaveFailure(KindOfErrno(failure), path_,
                          "the new content could not be written (" + std::string(std::strerror(failure)) + ")");
    }
}

std::uint64_t NewFile::Size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(win32::HandleOf(descriptor_), &size)) throw SaveFailureForLastError(path_);
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Windows has no flush that starts without waiting; Flush does the whole work.
void NewFile::StartFlush() {}

void NewFile::Flush() {
    if (!::FlushFileBuffers(win32::HandleOf(descriptor_)))
        throw SaveFailureForLastError(path_, "the disk did not take the new content");
}

// The copy takes its name through its own handle, and only where no file has it.
void NewFile::NameCopy() {
    const std::wstring target = text::LongPath(FolderOf(hiddenName_) + "\\" + copyName_);
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.c_str(), target.size() * sizeof(wchar_t));
    if (!::SetFileInformationByHandle(win32::HandleOf(descriptor_), FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size()))) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) throw CopyNameTaken(copyPath_, path_);
        throw SaveFailure(win32::KindOfWindowsError(error), copyPath_,
                          "the copy cannot be named in its folder (" + text::SystemMessage(error) + ")");
    }
    named_ = false;  // the hidden name is gone; the copy stays when this object goes
}

void NewFile::Replace(OriginalFile& original) {
    if (!copyName_.empty()) {
        Interfere(SaveMoment::kBeforeReplace, descriptor_);
        // A copy of content that has changed since it was read would be no copy of the file.
        original.CheckUnchanged();
        NameCopy();
        return;
    }
    Interfere(SaveMoment::kBeforeReplace, descriptor_);
    original.CheckUnchanged();
    // ReplaceFileW opens both files itself, for writing and deleting: no handle of
    // ours may keep it out.
    ::_close(descriptor_);
    descriptor_ = -1;
    original.LetGoForReplace();
    const std::wstring originalPath = text::LongPath(original.ResolvedPath());
    const std::wstring newPath = text::LongPath(hiddenName_);
    const std::wstring backupPath = text::LongPath(BackupPathFor(hiddenName_));
    ::DeleteFileW(backupPath.c_str());
    if (!::ReplaceFileW(originalPath.c_str(), newPath.c_str(), backupPath.c_str(), 0, nullptr, nullptr)) {
        const DWORD error = ::GetLastError();
        // The original went to the backup name and the new file could not take its
        // place: the original takes its own name back.
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            ::MoveFileExW(backupPath.c_str(), originalPath.c_str(), MOVEFILE_WRITE_THROUGH);
        ::DeleteFileW(newPath.c_str());
        named_ = false;
        if (win32::IsSharingViolation(error) || error == ERROR_UNABLE_TO_REMOVE_REPLACED)
            throw SaveFailure(FailureKind::InUse, path_,
                              "it was opened by another program just before its new content was put in place");
        throw SaveFailure(win32::KindOfWindowsError(error), path_,
                          "the new file cannot take the original's place (" + text::SystemMessage(error) + ")");
    }
    replaced_ = true;
    ::DeleteFileW(backupPath.c_str());
    // The saved workbook is held again as the original was, for what follows the save.
    const HANDLE saved = ::CreateFileW(originalPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    int held = -1;
    if (saved != INVALID_HANDLE_VALUE) {
        win32::LockMark(saved, true);
        held = win32::DescriptorFor(saved, true);
    }
    original.Replace(held);
}

namespace {

// Flushes run on a thread of their own while the caller's wait keeps turning on
// this one; the work only touches handles that stay open until it returns.
void WaitFor(const std::function<void()>& work, const std::function<void()>& whileWaiting) {
    if (!whileWaiting) return work();
    auto done = std::async(std::launch::async, work);
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) whileWaiting();
    done.get();
}

// The folder's entries reach the disk through a handle of the folder itself.
bool FlushFolder(const std::string& folder) {
    const std::wstring wide = text::LongPath(folder);
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool flushed = ::FlushFileBuffers(handle) != 0;
    ::CloseHandle(handle);
    return flushed;
}

}  // namespace

void ReplaceTogether(std::vector<Replacement>& replacements, const std::function<void()>& whileFlushing) {
    WaitFor(
        [&replacements] {
            for (Replacement& item : replacements) Interfere(SaveMoment::kFlushing, item.file->Descriptor());
            for (Replacement& item : replacements) try {
                    item.file->Flush();
                } catch (const Failure& failure) {
                    item.failure = failure;
                }
        },
        whileFlushing);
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
        [&replacements] {
            std::map<std::string, bool> folderFlushed;
            for (Replacement& item : replacements) {
                if (item.failure) continue;
                const std::string folder = FolderOf(item.original->ResolvedPath());
                auto [entry, first] = folderFlushed.try_emplace(folder, false);
                if (first) entry->second = FlushFolder(folder);
                item.folderFlushed = entry->second;
            }
        },
        whileFlushing);
}

}  // namespace tolvarin::excelfile
