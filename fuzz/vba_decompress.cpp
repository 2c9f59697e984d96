// The decompressor reads the dir stream and every module's source straight from
// the file: any bytes give either data or a Failure, within the budget. Both
// directions round-trip: what was read is written and read back the same, and so
// is the input taken as text (random, incompressible tails, exact 4096-byte
// multiples), each exactly, as ExactRoundTrip.h checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ExactRoundTrip.h"
#include "platform/Failure.h"
#include "platform/excelfile/vba/Compression.h"

using namespace tolvarin;
using namespace tolvarin::excelfile;
using namespace tolvarin::excelfile::vba;

namespace {
constexpr std::size_t kBudget = 1u << 22;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzcheck::CheckExactRoundTrip(Bytes(data, data + size));
    Bytes plain;
    try {
        text::ReadBudget budget(kBudget);
        plain = Decompress(data, size, budget);
    } catch (const Failure&) {
        return 0;
    }
    if (plain.size() > kBudget) std::abort();
    fuzzcheck::CheckExactRoundTrip(plain);
    return 0;
}
