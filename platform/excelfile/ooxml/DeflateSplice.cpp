#include "platform/excelfile/ooxml/DeflateSplice.h"

#include <zlib.h>

#include <algorithm>

#include "platform/Failure.h"

namespace tolvarin::excelfile::ooxml {

namespace {

// Deflate data without a zlib header, as ZIP entries hold it.
constexpr int kRawDeflate = -15;
constexpr int kMemoryLevel = 8;  // zlib's default
constexpr std::size_t kPiece = 64 * 1024;

Failure OutOfMemory() {
    return Failure(FailureKind::OverBudget, {}, "there is not enough memory to compress a package part");
}

std::uint32_t CrcOf(const std::string& content) {
    return static_cast<std::uint32_t>(
        crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()), content.size()));
}

// The content compressed as whole blocks that a further block may follow: the sync
// flush ends them with an empty stored block, on a byte boundary, none of them final.
std::vector<std::uint8_t> CompressOpenEnded(const std::string& content) {
    z_stream stream{};
    if (deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, kRawDeflate, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw OutOfMemory();
    std::vector<std::uint8_t> out(deflateBound(&stream, content.size()) + kPiece);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    int result = Z_OK;
    do {
        if (stream.total_out == out.size()) out.resize(out.size() * 2);
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        result = deflate(&stream, Z_SYNC_FLUSH);
    } while (result == Z_OK && stream.avail_out == 0);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_OK) throw OutOfMemory();
    return out;
}

struct Inflater {
    z_stream stream{};
    Inflater() {
        if (inflateInit2(&stream, kRawDeflate) != Z_OK) throw OutOfMemory();
    }
    ~Inflater() { inflateEnd(&stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

// Empty blocks with fixed codes (RFC 1951, 3.2.3 and 3.2.6): the header of a block
// that is not the last, of type 01, and the end-of-block code, seven zero bits. As
// bits in the order a stream takes them, one block is the number 2 in ten bits.
constexpr unsigned kEmptyFixedBlockBits = 10;
constexpr unsigned kEmptyFixedBlock = 2;

// The bits of the empty blocks that carry a byte-aligned stream up to bit `shared`
// of the byte where the kept blocks begin, and that byte: its low `shared` bits end
// the blocks before the boundary in the old stream. Two bits of the byte go with
// each empty block, as five of them take ten bits.
std::vector<std::uint8_t> CarryOver(unsigned shared, std::uint8_t boundaryByte) {
    std::vector<std::uint8_t> bytes((shared / 2 * kEmptyFixedBlockBits + 7) / 8, 0);
    for (unsigned block = 0; block < shared / 2; ++block) {
        const unsigned at = block * kEmptyFixedBlockBits;
        for (unsigned bit = 0; bit < kEmptyFixedBlockBits; ++bit)
            if ((kEmptyFixedBlock >> bit) & 1u) bytes[(at + bit) / 8] |= static_cast<std::uint8_t>(1u << ((at + bit) % 8));
    }
    if (!bytes.empty()) bytes.back() |= static_cast<std::uint8_t>(boundaryByte & (0xFFu << shared));
    return bytes;
}

}  // namespace

std::optional<DeflateSplice> DeflateSplice::Make(const CompressedReader& read, std::uint64_t size, std::uint32_t crc,
                                                 std::size_t oldHeadLength, const std::string& newHead) {
    if (newHead.size() > kLongestSearch) return std::nullopt;
    Inflater inflater;
    z_stream& stream = inflater.stream;
    std::vector<std::uint8_t> input(kPiece);
    std::uint8_t lastOfPiece = 0;  // the last byte of the piece before the one being read
    std::string content;           // the old content up to the boundary
    bool ended = false;
    // Block by block until a boundary at least a window past the old head.
    for (;;) {
        if (stream.avail_in == 0 && !ended) {
            if (stream.next_in) lastOfPiece = stream.next_in[-1];
            const std::size_t got = read(input.data(), input.size());
            ended = got == 0;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        const std::size_t before = content.size();
        content.resize(before + kPiece);
        stream.next_out = reinterpret_cast<Bytef*>(content.data() + before);
        stream.avail_out = static_cast<uInt>(kPiece);
        const int result = inflate(&stream, Z_BLOCK);
        content.resize(before + kPiece - stream.avail_out);
        if (result == Z_BUF_ERROR && !ended) continue;
        if (result != Z_OK) return std::nullopt;  // the end, damage, or a stream cut short
        // Bit 7: inflate stopped right after a block; bit 6: that block was the last;
        // the low three: the bits of the last byte read that are left for the next
        // block. Empty fixed blocks reach the even bits of a byte only.
        const bool betweenBlocks = (stream.data_type & 128) != 0 && (stream.data_type & 64) == 0;
        const bool reachable = (stream.data_type & 1) == 0;
        if (betweenBlocks && reachable && content.size() >= oldHeadLength + kWindow) break;
        if (content.size() > kLongestSearch) return std::nullopt;
    }
    if (size < content.size()) return std::nullopt;

    DeflateSplice splice;
    splice.keptFrom_ = stream.total_in;
    const std::string changed = newHead + content.substr(oldHeadLength);
    splice.beginning_ = CompressOpenEnded(changed);
    const unsigned shared = (8 - static_cast<unsigned>(stream.data_type & 7)) % 8;
    const std::uint8_t boundaryByte = stream.next_in > input.data() ? stream.next_in[-1] : lastOfPiece;
    const std::vector<std::uint8_t> carry = CarryOver(shared, boundaryByte);
    splice.beginning_.insert(splice.beginning_.end(), carry.begin(), carry.end());
    // CRC-32 is linear: the kept content's own CRC follows from the whole one and the
    // CRC of what comes before it, without unpacking it.
    const auto keptLength = static_cast<z_off_t>(size - content.size());
    const uLong keptCrc = crc ^ crc32_combine(CrcOf(content), 0, keptLength);
    splice.crc_ = static_cast<std::uint32_t>(crc32_combine(CrcOf(changed), keptCrc, keptLength));
    splice.size_ = changed.size() + static_cast<std::uint64_t>(keptLength);
    return splice;
}

}  // namespace tolvarin::excelfile::ooxml
