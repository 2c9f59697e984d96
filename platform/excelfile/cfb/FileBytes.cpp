/*
 * Serves byte ranges of a compound file, either copied from a borrowed vector or read at explicit
 * offsets from a borrowed descriptor. Read allocates a buffer and hands it to ReadInto, so both
 * paths share one bounds check and throw Damaged with the display name.
 */
#include "platform/excelfile/cfb/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/excelfile/cfb/Damaged.h"
#include "platform/excelfile/cfb/ReadAt.h"

namespace tolvarin::excelfile::cfb {

FileBytes::FileBytes(const std::vector<std::uint8_t>& bytes) : memory_(&bytes), size_(bytes.size()) {}

FileBytes::FileBytes(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

std::vector<std::uint8_t> FileBytes::Read(std::uint64_t at, std::size_t length, const std::string& displayName) const {
    // Two comparisons instead of at + length, so the check cannot wrap: with size_ 100, at 90 and
    // length 20, 20 > 10 throws.
    if (at > size_ || length > size_ - at) throw Damaged(displayName, "the file ends before a part it points to");
    std::vector<std::uint8_t> bytes(length);
    ReadInto(at, length, bytes.data(), displayName);
    return bytes;
}

void FileBytes::ReadInto(std::uint64_t at, std::size_t length, std::uint8_t* into, const std::string& displayName) const {
    if (at > size_ || length > size_ - at) throw Damaged(displayName, "the file ends before a part it points to");
    if (memory_) {
        std::copy_n(memory_->begin() + static_cast<std::ptrdiff_t>(at), length, into);
        return;
    }
    std::size_t done = 0;
    // A read may return fewer bytes than asked, so the loop reads again from where the last one
    // stopped until all length bytes are in.
    while (done < length) {
        const long long got = ReadAt(descriptor_, into + done, length - done, at + done);
        if (got < 0) throw Damaged(displayName, std::string("it cannot be read (") + std::strerror(errno) + ")");
        // Shorter than when it was opened: another program is rewriting it.
        if (got == 0) throw Damaged(displayName, "the file became shorter while it was read");
        done += static_cast<std::size_t>(got);
    }
}

}  // namespace tolvarin::excelfile::cfb
