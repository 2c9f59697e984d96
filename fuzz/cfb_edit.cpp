// Edits of compound files from untrusted workbooks: streams added, replaced and
// removed, storages added and removed, in storages chosen at random. The edited
// file must pass the independent structure check (when the original did) and read
// back as the edited tree; editing it again to the same tree changes no byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/cfb/Directory.h"
#include "tests/platform/excelfile/CompoundFileCheck.h"

using namespace tolvarin::excelfile;
using namespace tolvarin::excelfile::cfb;

namespace {

// Same names (as the format compares them), kinds and bytes, in any order.
bool Same(const Entry& a, const Entry& b) {
    if (a.isStorage != b.isStorage || a.data != b.data || a.children.size() != b.children.size()) return false;
    if (a.isStorage && a.clsid != b.clsid) return false;
    for (const Entry& child : a.children) {
        const Entry* other = b.Find(child.name);
        if (!other || other->name != child.name || !Same(child, *other)) return false;
    }
    return true;
}

void Storages(Entry& storage, std::vector<Entry*>& out) {
    out.push_back(&storage);
    for (Entry& child : storage.children)
        if (child.isStorage) Storages(child, out);
}

std::vector<std::uint8_t> Bytes(FuzzedDataProvider& input) {
    // Sizes around the mini stream's cutoff and the sector sizes matter most.
    static const std::size_t kSizes[] = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 9000, 70000};
    std::size_t size = kSizes[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kSizes) - 1)];
    std::vector<std::uint8_t> bytes(size);
    const std::uint8_t seed = input.ConsumeIntegral<std::uint8_t>();
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 31);
    return bytes;
}

void EditAtRandom(Entry& root, FuzzedDataProvider& input) {
    const int edits = input.ConsumeIntegralInRange(1, 8);
    for (int i = 0; i < edits && input.remaining_bytes() > 0; ++i) {
        std::vector<Entry*> storages;
        Storages(root, storages);
        Entry& storage = *storages[input.ConsumeIntegralInRange<std::size_t>(0, storages.size() - 1)];
        const int what = input.ConsumeIntegralInRange(0, 3);
        if (what == 0 || storage.children.empty()) {
            Entry entry;
            entry.name = "New" + std::to_string(input.ConsumeIntegralInRange(0, 40));
            if (storage.Find(entry.name)) continue;
            entry.isStorage = input.ConsumeBool();
            if (!entry.isStorage) entry.data = Bytes(input);
            storage.children.push_back(std::move(entry));
            continue;
        }
        const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, storage.children.size() - 1);
        if (what == 1) {
            storage.children.erase(storage.children.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (!storage.children[at].isStorage) {
            storage.children[at].data = Bytes(input);
        }
    }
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
    // The choices of edits come from the end of the input, the file is all of it.
    FuzzedDataProvider input(data, size);
    Entry edited = root;
    EditAtRandom(edited, input);
    std::vector<std::uint8_t> written;
    try {
        written = EditCompoundFile(FileBytes(bytes), edited, "fuzzed.xls");
    } catch (const tolvarin::Failure&) {
        return 0;  // a tree no compound file can hold
    }
    // A file the check finds fault with already keeps those faults where the edit
    // leaves its bytes; a sound one must stay sound.
    if (testing::CheckCompoundFile(bytes).empty() && !testing::CheckCompoundFile(written).empty()) std::abort();
    if (!Same(edited, ReadCompoundFile(written, "edited.xls"))) std::abort();
    // An edit that changes nothing writes the file as it was.
    if (EditCompoundFile(FileBytes(written), edited, "edited.xls") != written) std::abort();
    return 0;
}
