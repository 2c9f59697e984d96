#pragma once
// A long deflate stream (the way a ZIP entry stores a part) given a new beginning
// without unpacking and packing it whole: the new beginning is compressed on its
// own, and the old stream's bytes follow from a block boundary past the change.
// A deflate block takes nothing from the blocks before it but the last 32 KiB of
// content (RFC 1951, 3.2), so the kept blocks unpack to the same bytes as long as
// the 32 KiB before them are unchanged. They must also keep their bit positions
// within bytes, as a stored block pads to the next byte (3.2.4): the new beginning
// ends on a byte boundary, and empty blocks with fixed codes, ten bits each, carry
// it to the bit of the boundary byte where the kept blocks begin. Those reach the
// even bits, so half of the old stream's block boundaries will do.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvarin::excelfile::ooxml {

// The deflate level of the parts a save writes: zlib's default, as most package
// writers use it. The highest level costs several times the time for a few percent.
constexpr int kCompressionLevel = 6;

// Reads up to `capacity` more bytes of a compressed stream into `into`; 0 at its end.
using CompressedReader = std::function<std::size_t(std::uint8_t* into, std::size_t capacity)>;

class DeflateSplice {
public:
    // How far back a deflate block may refer (RFC 1951, 3.2.5).
    static constexpr std::size_t kWindow = 32768;
    // How much content is unpacked in search of a block boundary on an even bit (one
    // in two falls there); past this the part is packed whole.
    static constexpr std::size_t kLongestSearch = 8u << 20;

    // The raw deflate stream `read` gives (its entry records `size` bytes of content
    // with CRC-32 `crc`) with its first `oldHeadLength` bytes of content replaced by
    // `newHead`. nullopt when the stream has no block boundary on an even bit far
    // enough past the old head to keep what follows (a short part, or one written in
    // few long blocks),
    // and when its beginning is no deflate data or holds more than its recorded size:
    // the caller then packs the part whole, and reading it whole tells what is wrong.
    static std::optional<DeflateSplice> Make(const CompressedReader& read, std::uint64_t size, std::uint32_t crc,
                                             std::size_t oldHeadLength, const std::string& newHead);

    // The new content's size and CRC-32. The CRC comes from the one the entry records,
    // so it holds only if the kept blocks unpack to what the entry says: a read of the
    // new stream checks both at once.
    std::uint64_t Size() const { return size_; }
    std::uint32_t Crc() const { return crc_; }
    // The new beginning, compressed: whole blocks, none of them final, and the first
    // bits of the kept blocks in its last byte.
    const std::vector<std::uint8_t>& Beginning() const { return beginning_; }
    // The old stream's bytes from here on follow the new beginning as they are.
    std::uint64_t KeptFrom() const { return keptFrom_; }
    // The new stream's length, given the old one's.
    std::uint64_t CompressedSize(std::uint64_t oldCompressedSize) const {
        return beginning_.size() + oldCompressedSize - keptFrom_;
    }

private:
    DeflateSplice() = default;
    std::vector<std::uint8_t> beginning_;
    std::uint64_t keptFrom_ = 0;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
};

}  // namespace tolvarin::excelfile::ooxml
