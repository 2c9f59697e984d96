#pragma once
// The compound file's own directory, read and checked independently of libgsf
// (MS-CFB 2.2 to 2.6). libgsf reads what it can and quietly leaves out what it
// cannot: a stream that runs past the file, a name it cannot convert, a branch of
// the tree it cannot reach. A save would then write a file without them. So
// every entry the directory's tree reaches is checked here, and the tree libgsf
// gives must hold exactly these entries.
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
};

// Indexed as in the file; entries the tree does not reach are left empty. Entry 0
// is the root storage. Throws Failure naming the file when the header, the
// allocation tables or the directory are damaged, when the tree reaches an entry
// twice, when a reached entry has a name MS-CFB forbids or shares its name with a
// sibling, or when a stream's sectors run past the file, fall short of its size
// or are shared with another stream.
std::vector<DirectoryEntry> ReadCheckedDirectory(const FileBytes& file, const std::string& displayName);

// Why a name cannot be carried over ("" when it can): MS-CFB 2.6.1 allows at most
// 31 UTF-16 code units and forbids "/", "\", ":" and "!". Control characters are
// refused too, except as the first character, where OLE's own streams
// ("\x05SummaryInformation", "\x01CompObj") have them.
std::string ForbiddenNameReason(const std::string& utf8Name);

}  // namespace tolvarin::excelfile::cfb
