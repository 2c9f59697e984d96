#pragma once
// The run-length compressed containers of a VBA project (the dir stream and the
// source part of every module stream): chunks of at most 4096 bytes, each a
// header and a run of literal and copy tokens.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvarin::excelfile::vba {

using Bytes = std::vector<std::uint8_t>;

// No VBA module comes near this; it keeps a crafted container from claiming
// gigabytes through chunks of nothing but copy tokens.
constexpr std::size_t kMaxDecompressedSize = 64u * 1024u * 1024u;

// Throws Failure when the container is damaged: wrong signature, a chunk header
// that is not one, a copy token that reaches before its chunk, a chunk that grows
// past 4096 bytes, or more output than maxSize.
Bytes Decompress(const std::uint8_t* data, std::size_t size, std::size_t maxSize = kMaxDecompressedSize);
inline Bytes Decompress(const Bytes& container, std::size_t maxSize = kMaxDecompressedSize) {
    return Decompress(container.data(), container.size(), maxSize);
}

// Always writes compressed chunks (never the raw form, which some readers refuse)
// unless a whole 4096-byte chunk cannot be made smaller. Throws Failure only for a
// last chunk that is neither compressible into 4096 bytes nor a full raw chunk.
Bytes Compress(const std::uint8_t* data, std::size_t size);
inline Bytes Compress(const Bytes& data) { return Compress(data.data(), data.size()); }

}  // namespace tolvarin::excelfile::vba
