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

int Refuse() {
    if (const char* mark = std::getenv("TOLVARIN_TMPFILE_REFUSED")) {
        static const OpenAt real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
        const int fd = real(AT_FDCWD, mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    errno = EOPNOTSUPP;
    return -1;
}

int Forward(const char* name, int folder, const char* path, int flags, va_list arguments) {
    const OpenAt real = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, name));
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
    return real(folder, path, flags, mode);
}

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
    if ((flags & O_TMPFILE) == O_TMPFILE) return Refuse();
    va_list arguments;
    va_start(arguments, flags);
    const int result = Forward("openat", folder, path, flags, arguments);
    va_end(arguments);
    return result;
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
    if ((flags & O_TMPFILE) == O_TMPFILE) return Refuse();
    va_list arguments;
    va_start(arguments, flags);
    const int result = Forward("openat64", folder, path, flags, arguments);
    va_end(arguments);
    return result;
}
