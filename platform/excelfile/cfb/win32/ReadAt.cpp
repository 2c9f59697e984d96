#include "platform/excelfile/cfb/ReadAt.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

namespace tolvarin::excelfile::cfb {

namespace {

// One ReadFile takes at most a DWORD of bytes.
constexpr std::size_t kLargestRead = 1u << 30;

}  // namespace

// The position of the descriptor is not used: the offset goes with each read.
long long ReadAt(int descriptor, void* into, std::size_t length, std::uint64_t at) {
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!::ReadFile(file, into, static_cast<DWORD>(std::min(length, kLargestRead)), &got, &where)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
        errno = EIO;
        return -1;
    }
    return got;
}

}  // namespace tolvarin::excelfile::cfb
