#pragma once
// A compound file's directory and streams, read and checked here (MS-CFB 2.2 to
// 2.6) rather than through a library: every entry the directory's tree reaches is
// checked, every stream is read whole along its own sector chain, and the
// directory's sibling trees are walked without recursion, so that neither a
// stream a library would quietly leave out nor a storage of many thousands of
// entries (whose tree a writer may have made one long chain) can cost a
// workbook's content or the program.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/excelfile/cfb/FileBytes.h"

namespace tolvarin::excelfile::cfb {

struct DirectoryEntry {
    std::string name;        // UTF-8
    bool isStorage = false;
    std::uint64_t size = 0;  // a stream's size
    std::vector<std::uint32_t> children;  // a storage's entries, in directory index order
    std::array<std::uint8_t, 16> clsid{};  // a storage's class id
    std::vector<std::uint8_t> data;        // a stream's bytes
};

// Indexed as in the file; entries the tree does not reach are left empty. Entry 0
// is the root storage. Throws Failure naming the file when the header, the
// allocation tables or the directory are damaged, when the tree reaches an entry
// twice, when a reached entry has a name MS-CFB forbids or shares its name with a
// sibling, or when a stream's sectors run past the file, fall short of its size
// or are shared with another stream or with the allocation tables.
std::vector<DirectoryEntry> ReadCheckedDirectory(const FileBytes& file, const std::string& displayName);

// Why a name cannot be carried over ("" when it can): MS-CFB 2.6.1 allows at most
// 31 UTF-16 code units and forbids "/", "\", ":" and "!". Control characters are
// refused too, except as the first character, where OLE's own streams
// ("\x05SummaryInformation", "\x01CompObj") have them.
std::string ForbiddenNameReason(const std::string& utf8Name);

}  // namespace tolvarin::excelfile::cfb
