#pragma once
// A compound file held in memory: storages and streams by name, in directory order.
// The VBA project codec reads and changes these trees; the compound-file layer
// turns files into trees and trees back into files.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvarin::excelfile::cfb {

struct Entry {
    std::string name;                    // UTF-8
    bool isStorage = false;
    std::vector<std::uint8_t> data;      // a stream's bytes
    std::array<std::uint8_t, 16> clsid{};  // a storage's class id
    std::vector<Entry> children;         // a storage's entries

    // By the compound file's own rule: without regard to case (MS-CFB 2.6.4).
    Entry* Find(const std::string& childName);
    const Entry* Find(const std::string& childName) const;
};

// The entries of one storage by name, under the same rule as Entry::Find, for
// storages of many entries (a project of thousands of modules): one look-up per
// name instead of a walk through all of them. It holds positions, so entries
// appended to the storage stay found once added here too.
class EntryIndex {
public:
    explicit EntryIndex(const Entry& storage);
    // The position in storage.children of the first entry of that name, or npos.
    std::size_t Find(const std::string& childName) const;
    void Add(const std::string& childName, std::size_t position);

private:
    // (text::CompoundFileNameKey of the name, position) in key order; entries of
    // one name in the order they were added.
    std::vector<std::pair<std::string, std::size_t>> positions_;
};

}  // namespace tolvarin::excelfile::cfb
