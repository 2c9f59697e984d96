// The decompressor reads the dir stream and every module's source straight from
// the file: any bytes must give either data or a Failure, within the size limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/Failure.h"
#include "platform/excelfile/vba/Compression.h"

using namespace tolvarin;
using namespace tolvarin::excelfile::vba;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes plain;
    try {
        plain = Decompress(data, size, 1u << 22);
    } catch (const Failure&) {
        return 0;
    }
    if (plain.size() > (1u << 22)) std::abort();
    // What was read must survive being written again.
    try {
        if (Decompress(Compress(plain)) != plain) std::abort();
    } catch (const Failure&) {
        // Only a short, incompressible last chunk has no form.
    }
    return 0;
}
