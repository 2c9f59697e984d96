#pragma once
// The engine holds files by C runtime descriptors on every system; on Windows each
// stands for a file handle, which the Windows calls take. Windows builds only.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/Failure.h"

namespace tolvarin::excelfile::win32 {

// The handle behind a descriptor, or INVALID_HANDLE_VALUE.
HANDLE HandleOf(int descriptor);

// A descriptor that owns handle from now on (closing it closes the handle), or -1
// with the handle closed.
int DescriptorFor(HANDLE handle, bool writable);

// The mark that tells other Tolvarin runs a file is worked on: a lock on one byte far
// past any end of file. Windows byte locks keep every other handle from the bytes
// they cover, so a lock on the content would stop Excel and the other runs from
// reading the workbook at all; one past its end stops nobody but another lock.
bool LockMark(HANDLE file, bool exclusive);

// What the system says about a file, as a save compares it.
struct FileStamp {
    std::uint32_t volumeSerial = 0;
    std::uint64_t fileId = 0;
    std::uint64_t size = 0;
    std::int64_t lastWrite = 0;
    std::uint32_t links = 0;
    std::uint32_t attributes = 0;
};
bool StampOf(HANDLE file, FileStamp& stamp);

// Opens path only to read what the system says about it, whatever share mode
// others hold it with; INVALID_HANDLE_VALUE with the error set when it cannot.
HANDLE OpenForAttributes(const std::wstring& longPath);

// True for the errors that mean another program holds the file open.
bool IsSharingViolation(unsigned long error);

// The kind of a failed call's Windows error code, for the engine's failures about a
// workbook: a file another program holds is in use.
FailureKind KindOfWindowsError(unsigned long error);

}  // namespace tolvarin::excelfile::win32
