// The dir stream parser, and the splice that adds a module record to what it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/Failure.h"
#include "platform/excelfile/vba/DirStream.h"

using namespace tolvarin;
using namespace tolvarin::excelfile::vba;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes dir(data, data + size);
    DirStream parsed;
    try {
        parsed = ParseDir(dir);
    } catch (const Failure&) {
        return 0;
    }
    std::vector<std::size_t> offsets;
    for (const DirModule& m : parsed.modules) offsets.push_back(m.offsetAt);
    try {
        const Bytes spliced = SpliceModules(dir, parsed, {{"Module1", 1252}}, offsets);
        const DirStream again = ParseDir(spliced);
        if (again.modules.size() != parsed.modules.size() + 1) std::abort();
        if (again.modules.back().name != "Module1" || again.modules.back().textOffset != 0) std::abort();
    } catch (const Failure&) {
        // A project already holding 65535 modules takes no more.
    }
    return 0;
}
