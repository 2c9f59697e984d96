#include "platform/excelfile/cfb/CompoundFile.h"

#include <algorithm>

#include "platform/excelfile/cfb/Damaged.h"
#include "platform/excelfile/cfb/Directory.h"

namespace tolvarin::excelfile::cfb {

namespace {

// The tree of entries as the directory holds them, each storage's in the order
// the entries were made in (their directory index), so that a rewritten file
// keeps its directory like the original's.
void BuildTree(Entry& storage, std::uint32_t index, std::vector<DirectoryEntry>& directory) {
    DirectoryEntry& listed = directory[index];
    storage.isStorage = true;
    storage.clsid = listed.clsid;
    storage.children.reserve(listed.children.size());
    for (std::uint32_t childIndex : listed.children) {
        DirectoryEntry& child = directory[childIndex];
        Entry entry;
        entry.name = std::move(child.name);
        if (child.isStorage)
            BuildTree(entry, childIndex, directory);
        else
            entry.data = std::move(child.data);
        storage.children.push_back(std::move(entry));
    }
}

}  // namespace

bool LooksLikeCompoundFile(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= kSignatureLength && std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

Entry ReadCompoundFile(const std::vector<std::uint8_t>& bytes, const std::string& displayName) {
    return ReadCompoundFile(FileBytes(bytes), displayName);
}

Entry ReadCompoundFile(const FileBytes& file, const std::string& displayName) {
    // A small file read whole in one call costs less than many reads of its
    // sectors; a large one is read as it is needed, so that it is never held whole
    // beside its streams.
    if (!file.InMemory() && file.Size() <= kReadWholeAtMost) {
        const std::vector<std::uint8_t> bytes = file.Read(0, static_cast<std::size_t>(file.Size()), displayName);
        return ReadCompoundFile(FileBytes(bytes), displayName);
    }
    if (file.Size() < kSignatureLength || !LooksLikeCompoundFile(file.Read(0, kSignatureLength, displayName)))
        throw Damaged(displayName, "it is not a compound file");
    // 512 bytes of header and at least one sector of directory and allocation table.
    if (file.Size() < 1536) throw Damaged(displayName, "the file is too short for a compound file");
    std::vector<DirectoryEntry> directory = ReadCheckedDirectory(file, displayName);
    Entry root;
    root.name = "Root Entry";
    BuildTree(root, 0, directory);
    return root;
}

}  // namespace tolvarin::excelfile::cfb
