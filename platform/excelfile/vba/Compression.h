#pragma once
// The run-length compressed containers of a VBA project (the dir stream and the
// source part of every module stream): chunks of at most 4096 bytes, each a
// header and a run of literal and copy tokens.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/excelfile/text/ReadBudget.h"

namespace tolvarin::excelfile::vba {

using Bytes = std::vector<std::uint8_t>;

// Throws Failure when the container is damaged (wrong signature, a chunk header
// that is not one, a copy token that reaches before its chunk) or when its output
// would exceed the budget, which it draws on. A compressed chunk may run past
// 4096 bytes: it is read on as one continuous stream.
Bytes Decompress(const std::uint8_t* data, std::size_t size, text::ReadBudget& budget);
inline Bytes Decompress(const Bytes& container, text::ReadBudget& budget) {
    return Decompress(container.data(), container.size(), budget);
}
// The same, appended to `out`: a caller that knows the size reserves it first, so
// that a large text is never copied as it grows.
void DecompressInto(const std::uint8_t* data, std::size_t size, text::ReadBudget& budget, Bytes& out);
// What Decompress would give, checked and drawn on the budget alike, but only its
// size is kept: the memory of one chunk.
std::uint64_t DecompressedSize(const std::uint8_t* data, std::size_t size, text::ReadBudget& budget);
// With a budget of its own, for a container read alone.
Bytes Decompress(const std::uint8_t* data, std::size_t size);
inline Bytes Decompress(const Bytes& container) { return Decompress(container.data(), container.size()); }

// A chunk holds at most this many bytes of text; every chunk but the last holds
// exactly this many.
constexpr std::size_t kChunkBytes = 4096;

// Writes a compressed chunk wherever its tokens fit in 4096 bytes, and the raw form
// (which some readers refuse) only for a whole chunk of 4096 bytes that does not
// compress. A shorter last chunk that does not compress has no exact form: the
// raw form would be padded with 0x00 that other readers take as text. Throws
// Failure for such a text; HasExactForm tells beforehand.
Bytes Compress(const std::uint8_t* data, std::size_t size);
inline Bytes Compress(const Bytes& data) { return Compress(data.data(), data.size()); }

// Whether Compress stores the text exactly: false only when its last chunk is
// shorter than 4096 bytes and its tokens take more than 4096 (at least 3,641
// bytes that hardly repeat: 3,640 literals and their flag bytes always fit).
bool HasExactForm(const std::uint8_t* data, std::size_t size);

}  // namespace tolvarin::excelfile::vba
