// Compound files from untrusted workbooks: reading fails cleanly or gives a tree
// that writes and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/cfb/CompoundFile.h"

using namespace tolvarin::excelfile::cfb;

namespace {
bool Same(const Entry& a, const Entry& b) {
    if (a.name != b.name || a.isStorage != b.isStorage || a.data != b.data || a.children.size() != b.children.size())
        return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!Same(a.children[i], b.children[i])) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    Entry root;
    try {
        root = ReadCompoundFile(bytes, "fuzzed.xls");
    } catch (const tolvarin::Failure&) {
        return 0;
    }
    // A tree the writer refuses (what no compound file can hold) is a clean failure too.
    std::vector<std::uint8_t> written;
    try {
        written = WriteCompoundFile(root);
    } catch (const tolvarin::Failure&) {
        return 0;
    }
    if (!Same(root, ReadCompoundFile(written, "rewritten.xls"))) std::abort();
    return 0;
}
