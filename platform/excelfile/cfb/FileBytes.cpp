#include "platform/excelfile/cfb/FileBytes.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/excelfile/cfb/Damaged.h"

namespace tolvarin::excelfile::cfb {

FileBytes::FileBytes(const std::vector<std::uint8_t>& bytes) : memory_(&bytes), size_(bytes.size()) {}

FileBytes::FileBytes(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

std::vector<std::uint8_t> FileBytes::Read(std::uint64_t at, std::size_t length, const std::string& displayName) const {
    if (at > size_ || length > size_ - at) throw Damaged(displayName, "the file ends before a part it points to");
    if (memory_) {
        const auto begin = memory_->begin() + static_cast<std::ptrdiff_t>(at);
        return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(length));
    }
    std::vector<std::uint8_t> bytes(length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(descriptor_, bytes.data() + done, length - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Damaged(displayName, std::string("it cannot be read (") + std::strerror(errno) + ")");
        // Shorter than when it was opened: another program is rewriting it.
        if (got == 0) throw Damaged(displayName, "the file became shorter while it was read");
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

GsfInput* FileBytes::NewLibraryInput(const std::string& displayName) const {
    if (memory_) return gsf_input_memory_new(memory_->data(), static_cast<gsf_off_t>(size_), FALSE);
    // The library reads through a stream of its own, on a copy of the descriptor that
    // it closes when it is done; the copy shares the offset, so it starts at the top.
    const int copy = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    std::FILE* stream = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
    if (!stream || std::fseek(stream, 0, SEEK_SET) != 0) {
        const int error = errno;
        if (stream)
            std::fclose(stream);
        else if (copy >= 0)
            ::close(copy);
        throw Damaged(displayName, std::string("it cannot be read (") + std::strerror(error) + ")");
    }
    GsfInput* input = gsf_input_stdio_new_FILE(displayName.c_str(), stream, FALSE);
    if (!input) {
        std::fclose(stream);
        throw Damaged(displayName, "it cannot be read");
    }
    return input;
}

}  // namespace tolvarin::excelfile::cfb
