#pragma once
// The property every text the engine compresses must keep: the container our
// compressor writes, read back, is the text byte for byte, nothing added but the
// CR LF pairs a module's source is completed with where nothing else holds it,
// and each chunk stays within MS-OVBA's bounds. Aborts on any breach.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/Failure.h"
#include "platform/excelfile/vba/Compression.h"
#include "platform/excelfile/vba/StorableSource.h"

namespace tolvarin::excelfile::vba::fuzzcheck {

constexpr std::size_t kChunk = 4096;
// Literals and their flag bytes that always fit in a compressed chunk's 4096 bytes.
constexpr std::size_t kAlwaysFits = 3640;

inline void Require(bool condition) {
    if (!condition) std::abort();
}

// Walks the chunks: a raw chunk holds a whole 4096 bytes, a compressed chunk's
// tokens take at most 4096 bytes and unpack to at most 4096, and every chunk but
// the last unpacks to exactly 4096. Returns the text the chunks hold.
inline Bytes ReadChunks(const Bytes& container) {
    Require(!container.empty() && container[0] == 0x01);
    Bytes text;
    for (std::size_t pos = 1; pos < container.size();) {
        Require(text.size() % kChunk == 0);
        Require(container.size() - pos >= 2);
        const unsigned header = container[pos] | (container[pos + 1] << 8);
        Require((header & 0x7000) == 0x3000);
        const std::size_t size = (header & 0x0FFF) + 3;
        Require(container.size() - pos >= size);
        Bytes chunk{0x01};
        chunk.insert(chunk.end(), container.begin() + static_cast<std::ptrdiff_t>(pos),
                     container.begin() + static_cast<std::ptrdiff_t>(pos + size));
        const Bytes alone = Decompress(chunk);
        Require(alone.size() <= kChunk);
        if ((header & 0x8000) == 0) Require(size == kChunk + 2 && alone.size() == kChunk);
        text.insert(text.end(), alone.begin(), alone.end());
        pos += size;
    }
    return text;
}

inline void CheckExactRoundTrip(const Bytes& text) {
    const std::size_t pairs = CompletingLineEnds(text.data(), text.size());
    const std::size_t last = text.size() % kChunk;
    Bytes stored = text;
    if (pairs > 0) {
        // Only a short last chunk too long for literals alone, filled to a whole
        // chunk or one byte past it.
        Require(last > kAlwaysFits);
        for (std::size_t i = 0; i < pairs; ++i) stored.insert(stored.end(), {'\r', '\n'});
        Require(stored.size() / kChunk == text.size() / kChunk + 1 && stored.size() % kChunk <= 1);
        bool refused = false;
        try {
            Compress(text);
        } catch (const Failure&) {
            refused = true;
        }
        Require(refused);
    }
    Bytes container;
    try {
        container = Compress(stored);
    } catch (const Failure&) {
        std::abort();
    }
    Require(ReadChunks(container) == stored);
    Require(Decompress(container) == stored);
}

}  // namespace tolvarin::excelfile::vba::fuzzcheck
