// The decompressor reads the dir stream and every module's source straight from
// the file: any bytes give either data or a Failure, within the budget. Both
// directions round-trip: what was read is written and read back the same, and the
// input taken as text (random, incompressible tails, exact 4096-byte multiples)
// compresses and reads back as itself, padded with zeros only after a raw last chunk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/Failure.h"
#include "platform/excelfile/vba/Compression.h"

using namespace tolvarin;
using namespace tolvarin::excelfile;
using namespace tolvarin::excelfile::vba;

namespace {
constexpr std::size_t kBudget = 1u << 22;
constexpr std::size_t kChunk = 4096;

void CheckRoundTrip(const Bytes& plain) {
    const Bytes back = Decompress(Compress(plain));
    const std::size_t padded = (plain.size() + kChunk - 1) / kChunk * kChunk;
    if (back.size() != plain.size() && back.size() != padded) std::abort();
    if (!std::equal(plain.begin(), plain.end(), back.begin())) std::abort();
    if (!std::all_of(back.begin() + static_cast<std::ptrdiff_t>(plain.size()), back.end(), [](std::uint8_t b) { return b == 0; }))
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckRoundTrip(Bytes(data, data + size));
    Bytes plain;
    try {
        text::ReadBudget budget(kBudget);
        plain = Decompress(data, size, budget);
    } catch (const Failure&) {
        return 0;
    }
    if (plain.size() > kBudget) std::abort();
    CheckRoundTrip(plain);
    return 0;
}
