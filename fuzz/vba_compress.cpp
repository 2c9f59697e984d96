// Any text a module's source could be (random bytes, long incompressible literals,
// sizes around the chunk bounds) is stored by the compressor so that reading it
// back gives the text byte for byte, with no padding: only the CR LF completion
// of a short last chunk that does not compress, and chunks within MS-OVBA's bounds.
#include <cstddef>
#include <cstdint>

#include "ExactRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tolvarin::excelfile::vba::fuzzcheck::CheckExactRoundTrip(tolvarin::excelfile::vba::Bytes(data, data + size));
    return 0;
}
