#include "platform/excelfile/vba/Compression.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/Failure.h"
#include "platform/excelfile/text/LittleEndian.h"

namespace tolvarin::excelfile::vba {

namespace {

// MS-OVBA 2.4.1.1: the container's signature byte and each chunk's header.
constexpr std::uint8_t kSignatureByte = 0x01;
constexpr std::uint16_t kSizeMask = 0x0FFF;
// The size field holds the chunk's length, header included, less three.
constexpr std::size_t kMaxTokenBytes = kSizeMask + 3 - 2;
constexpr std::uint16_t kSignatureMask = 0x7000;
constexpr std::uint16_t kSignatureBits = 0x3000;
constexpr std::uint16_t kCompressedFlag = 0x8000;
// A copy token has 16 bits: past this many for the offset, none would be left
// for the length.
constexpr unsigned kMaxOffsetBits = 16;

[[noreturn]] void Damaged(const std::string& what) {
    throw Failure(FailureKind::Damaged, {}, "the VBA project is damaged: " + what);
}

// How many of a copy token's 16 bits hold the offset: enough to reach back to the
// start of the chunk, and never fewer than four.
unsigned OffsetBits(std::size_t difference) {
    unsigned bits = 4;
    while ((std::size_t{1} << bits) < difference) ++bits;
    return bits;
}

// Excel writes chunks whose tokens run a few bytes past 4096, and reads them as one
// continuous stream: the offset's share of a copy token keeps growing with the
// distance from the chunk's start. Only the budget bounds a chunk's output.
void DecompressTokens(const std::uint8_t* p, const std::uint8_t* end, Bytes& out, text::ReadBudget& budget) {
    const std::size_t chunkStart = out.size();
    const auto grow = [&](std::size_t by) {
        if (by > budget.Left()) budget.Take(by);
        if (out.size() + by > out.capacity()) out.reserve(std::min<std::uint64_t>(budget.Left(), 2 * out.capacity() + by));
    };
    while (p < end) {
        const std::uint8_t flags = *p++;
        for (int bit = 0; bit < 8 && p < end; ++bit) {
            if ((flags & (1u << bit)) == 0) {
                grow(1);
                budget.Take(1);
                out.push_back(*p++);
                continue;
            }
            if (end - p < 2) Damaged("a copy token is cut short");
            const std::uint16_t token = text::ReadU16(p);
            p += 2;
            const std::size_t difference = out.size() - chunkStart;
            const unsigned bits = OffsetBits(difference);
            if (bits > kMaxOffsetBits) Damaged("a compressed chunk grows beyond what its copy tokens can reach");
            const std::uint16_t lengthMask = static_cast<std::uint16_t>(0xFFFFu >> bits);
            const std::size_t length = (token & lengthMask) + 3u;
            const std::size_t offset = (static_cast<std::size_t>(token & ~lengthMask) >> (16 - bits)) + 1u;
            if (offset > difference) Damaged("a copy token points before the start of its chunk");
            grow(length);
            budget.Take(length);
            const std::size_t at = out.size();
            out.resize(at + length);
            std::uint8_t* bytes = out.data();
            if (offset >= length) {
                std::memcpy(bytes + at, bytes + at - offset, length);
            } else {
                // Byte by byte: the copy repeats the bytes it is producing.
                for (std::size_t i = 0; i < length; ++i) bytes[at + i] = bytes[at - offset + i];
            }
        }
    }
}

// Finds the longest earlier run in the chunk that the bytes at pos repeat, nearest
// first on ties, through chains of positions that share their first three bytes.
class MatchFinder {
public:
    MatchFinder(const std::uint8_t* data, std::size_t chunkStart, std::size_t chunkEnd)
        : data_(data), start_(chunkStart), end_(chunkEnd) {
        // prev_ needs no filling: a chain only ever reaches positions inserted.
        head_.fill(kNone);
    }

    void Insert(std::size_t pos) {
        if (pos + 3 > end_) return;
        const unsigned h = Hash(pos);
        prev_[pos - start_] = head_[h];
        head_[h] = static_cast<std::uint16_t>(pos - start_);
    }

    // Returns the length (0 when below three) and sets offset.
    std::size_t Find(std::size_t pos, std::size_t maxLength, std::size_t& offset) const {
        if (pos + 3 > end_) return 0;
        std::size_t best = 0;
        int steps = 0;
        for (std::uint16_t c = head_[Hash(pos)]; c != kNone && steps < kMaxSteps; c = prev_[c], ++steps) {
            const std::size_t candidate = start_ + c;
            // Only a longer run than the best replaces it, and one that differs at
            // the best's length is not longer.
            if (best > 0 && data_[candidate + best] != data_[pos + best]) continue;
            std::size_t length = 0;
            while (length < maxLength && data_[candidate + length] == data_[pos + length]) ++length;
            if (length > best) {
                best = length;
                offset = pos - candidate;
                if (best == maxLength) break;
            }
        }
        return best >= 3 ? best : 0;
    }

private:
    static constexpr std::uint16_t kNone = 0xFFFF;
    static constexpr int kMaxSteps = 512;
    unsigned Hash(std::size_t pos) const {
        return (data_[pos] * 1021u + data_[pos + 1] * 31u + data_[pos + 2]) & 0xFFFu;
    }
    const std::uint8_t* data_;
    std::size_t start_, end_;
    std::array<std::uint16_t, 4096> head_;
    std::array<std::uint16_t, kChunkBytes> prev_;
};

Bytes CompressChunk(const std::uint8_t* data, std::size_t start, std::size_t end) {
    Bytes tokens;
    // At worst every byte a literal, with a flag byte for every eight.
    tokens.reserve(end - start + (end - start + 7) / 8);
    MatchFinder finder(data, start, end);
    std::size_t pos = start;
    while (pos < end) {
        const std::size_t flagIndex = tokens.size();
        tokens.push_back(0);
        for (int bit = 0; bit < 8 && pos < end; ++bit) {
            const unsigned bits = OffsetBits(pos - start);
            const std::size_t lengthMask = 0xFFFFu >> bits;
            const std::size_t maxLength = std::min(lengthMask + 3, end - pos);
            std::size_t offset = 0;
            const std::size_t length = finder.Find(pos, maxLength, offset);
            if (length == 0) {
                tokens.push_back(data[pos]);
                finder.Insert(pos);
                ++pos;
                continue;
            }
            const std::uint16_t token =
                static_cast<std::uint16_t>(((offset - 1) << (16 - bits)) | (length - 3));
            tokens.push_back(static_cast<std::uint8_t>(token & 0xFF));
            tokens.push_back(static_cast<std::uint8_t>(token >> 8));
            tokens[flagIndex] = static_cast<std::uint8_t>(tokens[flagIndex] | (1u << bit));
            for (std::size_t i = 0; i < length; ++i) finder.Insert(pos + i);
            pos += length;
        }
    }
    return tokens;
}

}  // namespace

namespace {

// How many chunks the container's headers chain together, as far as they can be
// followed; the walk that decompresses them checks them.
std::size_t ChunkCount(const std::uint8_t* data, std::size_t size) {
    std::size_t count = 0;
    for (std::size_t pos = 1; pos + 2 <= size; ++count) pos += (text::ReadU16(data + pos) & kSizeMask) + 3u;
    return count;
}

// The container's chunks in order, each decompressed onto the end of `out`; with
// `keep` false each chunk's output is let go of before the next (copy tokens reach
// only into their own chunk), and the count of bytes let go of is returned.
std::uint64_t DecompressChunks(const std::uint8_t* data, std::size_t size, text::ReadBudget& budget, Bytes& out,
                               bool keep) {
    if (size == 0 || data[0] != kSignatureByte) Damaged("a compressed container does not start with its signature byte");
    // A chunk holds at most kChunkBytes of text (Excel's run a few bytes past it, and
    // then grow the output themselves), so the output is given its room at once
    // rather than doubled into it from a single byte.
    const std::uint64_t expected = keep ? std::uint64_t{ChunkCount(data, size)} * kChunkBytes : kChunkBytes;
    out.reserve(out.size() + static_cast<std::size_t>(std::min(expected, budget.Left())));
    std::uint64_t dropped = 0;
    std::size_t pos = 1;
    while (pos < size) {
        if (!keep) {
            dropped += out.size();
            out.clear();
        }
        if (size - pos < 2) Damaged("a compressed chunk header is cut short");
        const std::uint16_t header = text::ReadU16(data + pos);
        if ((header & kSignatureMask) != kSignatureBits) Damaged("a compressed chunk has a wrong signature");
        const std::size_t chunkSize = (header & kSizeMask) + 3u;
        const std::size_t chunkEnd = std::min(size, pos + chunkSize);
        const std::uint8_t* body = data + pos + 2;
        if (header & kCompressedFlag) {
            DecompressTokens(body, data + chunkEnd, out, budget);
        } else {
            if (chunkEnd - (pos + 2) < kChunkBytes) Damaged("an uncompressed chunk is cut short");
            budget.Take(kChunkBytes);
            out.insert(out.end(), body, body + kChunkBytes);
        }
        pos = chunkEnd;
    }
    return dropped;
}

}  // namespace

Bytes Decompress(const std::uint8_t* data, std::size_t size, text::ReadBudget& budget) {
    Bytes out;
    DecompressChunks(data, size, budget, out, true);
    return out;
}

void DecompressInto(const std::uint8_t* data, std::size_t size, text::ReadBudget& budget, Bytes& out) {
    DecompressChunks(data, size, budget, out, true);
}

std::uint64_t DecompressedSize(const std::uint8_t* data, std::size_t size, text::ReadBudget& budget) {
    Bytes chunk;
    const std::uint64_t dropped = DecompressChunks(data, size, budget, chunk, false);
    return dropped + chunk.size();
}

Bytes Decompress(const std::uint8_t* data, std::size_t size) {
    text::ReadBudget budget = text::ReadBudget::ForInput(size);
    return Decompress(data, size, budget);
}

Bytes Compress(const std::uint8_t* data, std::size_t size) {
    Bytes out;
    out.reserve(size / 2 + 16);
    out.push_back(kSignatureByte);
    for (std::size_t start = 0; start < size; start += kChunkBytes) {
        const std::size_t end = std::min(size, start + kChunkBytes);
        const Bytes tokens = CompressChunk(data, start, end);
        if (tokens.size() <= kMaxTokenBytes) {
            text::AppendU16(out, static_cast<std::uint16_t>(kCompressedFlag | kSignatureBits | (tokens.size() - 1)));
            out.insert(out.end(), tokens.begin(), tokens.end());
            continue;
        }
        if (end - start < kChunkBytes)
            throw Failure(FailureKind::Internal, {},
                          "part of the VBA project does not compress and is shorter than a whole chunk, so it "
                          "cannot be stored exactly");
        text::AppendU16(out, static_cast<std::uint16_t>(kSignatureBits | (kChunkBytes - 1)));
        out.insert(out.end(), data + start, data + end);
    }
    return out;
}

bool HasExactForm(const std::uint8_t* data, std::size_t size) {
    const std::size_t last = size % kChunkBytes;
    // Even all literals, a flag byte for every eight, fit a chunk this short.
    if (last + (last + 7) / 8 <= kMaxTokenBytes) return true;
    return last == 0 || CompressChunk(data, size - last, size).size() <= kMaxTokenBytes;
}

}  // namespace tolvarin::excelfile::vba
