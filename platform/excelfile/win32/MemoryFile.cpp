/*
 * Gives a save a scratch file to check content in: a delete-on-close temporary that the caller
 * fills through Write and reads back through Content. The FILE stream owns the descriptor and the
 * descriptor owns the handle, so closing the stream in the destructor removes the file.
 */
#include "platform/excelfile/MemoryFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/text/WidePaths.h"
#include "platform/excelfile/win32/FileHandles.h"

namespace tolvarin::excelfile {

// Windows has no file that lives in memory only; a temporary file that is deleted
// when closed and that the system keeps in its cache while it can comes nearest.
MemoryFile::MemoryFile(const std::string& path) : path_(path) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t name[MAX_PATH + 1] = {};
    HANDLE handle = INVALID_HANDLE_VALUE;
    // GetTempFileNameW with 0 already creates the named file, so CREATE_ALWAYS reopens it; share
    // mode 0 keeps every other handle out.
    if (::GetTempPathW(MAX_PATH + 1, folder) && ::GetTempFileNameW(folder, L"tvc", 0, name))
        handle = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    const int descriptor = handle == INVALID_HANDLE_VALUE ? -1 : win32::DescriptorFor(handle, true);
    file_ = descriptor >= 0 ? ::_fdopen(descriptor, "w+b") : nullptr;
    if (!file_) {
        const DWORD error = ::GetLastError();
        // Closing the descriptor closes the handle, which deletes the file.
        if (descriptor >= 0) ::_close(descriptor);
        throw SaveFailure(win32::KindOfWindowsError(error), path_,
                          "no room to check it in a temporary file (" + text::SystemMessage(error) + ")");
    }
}

MemoryFile::~MemoryFile() { std::fclose(file_); }

void MemoryFile::Write(const std::function<void(std::FILE*)>& write) {
    write(file_);
    // Flushing first makes the handle's size, which Content reads, include every buffered byte.
    if (std::fflush(file_) != 0 || std::ferror(file_))
        throw SaveFailure(KindOfErrno(errno), path_,
                          std::string("the new content could not be made (") + std::strerror(errno) + ")");
}

cfb::FileBytes MemoryFile::Content() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(win32::HandleOf(::_fileno(file_)), &size)) {
        const DWORD error = ::GetLastError();
        throw SaveFailure(win32::KindOfWindowsError(error), path_, text::SystemMessage(error));
    }
    // The size comes from the system, not from the stream position.
    return cfb::FileBytes(::_fileno(file_), static_cast<std::uint64_t>(size.QuadPart));
}

}  // namespace tolvarin::excelfile
