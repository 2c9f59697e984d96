// Loaded into tolvarin-cli with LD_PRELOAD, it makes the process's file system one
// without unnamed temporary files (as FAT and some network file systems are), so
// the save's named fallback is what runs. Each refusal is marked by creating the
// file TOLVARIN_TMPFILE_REFUSED names, so a test can tell the fallback ran.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

OpenAt RealOpenAt() {
    static const OpenAt real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
    return real;
}

int Refuse() {
    if (const char* mark = std::getenv("TOLVARIN_TMPFILE_REFUSED")) {
        const int fd = RealOpenAt()(AT_FDCWD, mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    errno = EOPNOTSUPP;
    return -1;
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    if ((flags & O_TMPFILE) == O_TMPFILE) return Refuse();
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return RealOpenAt()(folder, path, flags, mode);
}

// The large-file name of the same call, which is the same call on 64-bit systems.
extern "C" int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));
