#pragma once
// A compound file held in memory: storages and streams by name, in directory order.
// The VBA project codec reads and changes these trees; the compound-file layer
// turns files into trees and trees back into files.
#include <array>
#include <cstdint>
#include <string>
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

}  // namespace tolvarin::excelfile::cfb
