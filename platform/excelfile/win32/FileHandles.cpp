/*
 * Bridges the C runtime descriptors the engine holds and the Windows handles behind them, and
 * wraps the Windows calls the workbook code makes on those handles: the mark lock, the stamp a
 * save compares, an attributes-only open and the mapping of Windows errors to failure kinds.
 * HandleOf only borrows a handle; ownership stays with the descriptor.
 */
#include "platform/excelfile/win32/FileHandles.h"

#include <fcntl.h>
#include <io.h>

namespace tolvarin::excelfile::win32 {

namespace {

// The last byte a signed 64-bit offset reaches: no workbook comes near it.
constexpr DWORD kMarkOffsetLow = 0xFFFFFFFEu;
constexpr DWORD kMarkOffsetHigh = 0x7FFFFFFFu;

}  // namespace

HANDLE HandleOf(int descriptor) {
    if (descriptor < 0) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

int DescriptorFor(HANDLE handle, bool writable) {
    const int descriptor =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), (writable ? _O_RDWR : _O_RDONLY) | _O_BINARY);
    // The handle is closed here on failure, so the caller never closes it itself on either
    // outcome.
    if (descriptor < 0) ::CloseHandle(handle);
    return descriptor;
}

bool LockMark(HANDLE file, bool exclusive) {
    OVERLAPPED at{};
    at.Offset = kMarkOffsetLow;
    at.OffsetHigh = kMarkOffsetHigh;
    // A held mark makes the call fail at once rather than wait; shared marks coexist with one
    // another, an exclusive one excludes all others.
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    // Nothing here unlocks; the mark lasts until the handle is closed.
    return ::LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

bool StampOf(HANDLE file, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return false;
    stamp.volumeSerial = info.dwVolumeSerialNumber;
    // Each value joins a high and a low 32-bit half: high 1 and low 5 give 4294967301.
    stamp.fileId = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.lastWrite = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                                info.ftLastWriteTime.dwLowDateTime);
    stamp.links = info.nNumberOfLinks;
    stamp.attributes = info.dwFileAttributes;
    return true;
}

HANDLE OpenForAttributes(const std::wstring& longPath) {
    // Only FILE_READ_ATTRIBUTES with every share flag, so the open succeeds beside handles that
    // shut out readers or writers; backup semantics let it open folders too.
    return ::CreateFileW(longPath.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IsSharingViolation(unsigned long error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

FailureKind KindOfWindowsError(unsigned long error) {
    // Tested before the switch, so lock violations also count as InUse.
    if (IsSharingViolation(error)) return FailureKind::InUse;
    switch (error) {
        case ERROR_ACCESS_DENIED:
            return FailureKind::NoPermission;
        case ERROR_FILE_NOT_FOUND:
            return FailureKind::NotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_NETPATH:
            return FailureKind::PathNotFound;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FailureKind::DiskFull;
        case ERROR_WRITE_PROTECT:
            return FailureKind::ReadOnlyFileSystem;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return FailureKind::OverBudget;
        default:
            return FailureKind::FileAccess;
    }
}

}  // namespace tolvarin::excelfile::win32
