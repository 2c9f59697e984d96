/*
 * Holds a save's new content in an anonymous memory-backed file, so it can be written and read
 * back without touching the workbook's folder. The constructor creates it, Write fills it through
 * the caller's callback and flushes, and Content hands out its bytes by descriptor, so Content
 * reads what earlier Writes flushed.
 */
#include "platform/excelfile/MemoryFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/excelfile/FileFailures.h"

namespace tolvarin::excelfile {

MemoryFile::MemoryFile(const std::string& path) : path_(path) {
    const int descriptor = ::memfd_create("tolvarin-check", MFD_CLOEXEC);
    file_ = descriptor >= 0 ? ::fdopen(descriptor, "w+b") : nullptr;
    // When fdopen fails, no FILE owns the descriptor yet, so it is closed here; errno is kept
    // first because close may change it.
    if (!file_) {
        const int error = errno;
        if (descriptor >= 0) ::close(descriptor);
        throw SaveFailure(KindOfErrno(error), path_, std::string("no room to check it in memory (") + std::strerror(error) + ")");
    }
}

MemoryFile::~MemoryFile() { std::fclose(file_); }

void MemoryFile::Write(const std::function<void(std::FILE*)>& write) {
    write(file_);
    // The flush moves buffered bytes to the descriptor before Content reads its size; ferror also
    // catches write errors the callback did not report.
    if (std::fflush(file_) != 0 || std::ferror(file_))
        throw SaveFailure(KindOfErrno(errno), path_,
                          std::string("the new content could not be made (") + std::strerror(errno) + ")");
}

cfb::FileBytes MemoryFile::Content() const {
    struct stat info {};
    if (::fstat(::fileno(file_), &info) != 0) throw SaveFailure(KindOfErrno(errno), path_, std::strerror(errno));
    // The size comes from fstat, so it counts only flushed bytes: 0 before any Write.
    return cfb::FileBytes(::fileno(file_), static_cast<std::uint64_t>(info.st_size));
}

}  // namespace tolvarin::excelfile
