/*
 * Wraps pread: a call interrupted by a signal (EINTR) is retried, and every other result, short
 * reads and errors included, is returned as it is.
 */
#include "platform/excelfile/cfb/ReadAt.h"

#include <unistd.h>

#include <cerrno>

namespace tolvarin::excelfile::cfb {

long long ReadAt(int descriptor, void* into, std::size_t length, std::uint64_t at) {
    for (;;) {
        const ssize_t got = ::pread(descriptor, into, length, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

}  // namespace tolvarin::excelfile::cfb
