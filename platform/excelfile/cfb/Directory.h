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
    std::vector<std::uint8_t> data;        // a stream's bytes, as ReadCheckedDirectory reads them
    // Where a stream's bytes lie: its sectors, or its mini sectors when it is below
    // the mini stream cutoff.
    std::vector<std::uint32_t> sectors;
    bool inMiniStream = false;
};

// Everything a reader found besides the entries, as an editor of the file needs
// it: the allocation tables, where they and the directory lie, the directory's raw
// bytes and the mini stream.
struct CompoundLayout {
    std::vector<std::uint8_t> header;  // the first 512 bytes
    unsigned version = 3;
    std::uint64_t sectorSize = 512;
    std::uint64_t fileSize = 0;
    std::vector<std::uint32_t> fat;
    std::vector<std::uint32_t> fatSectors;    // in the DIFAT's order
    std::vector<std::uint32_t> difatSectors;  // the DIFAT's own chain
    std::vector<std::uint32_t> directorySectors;
    std::vector<std::uint8_t> directory;      // every entry's 128 bytes, as stored
    std::vector<std::uint32_t> miniFat;
    std::vector<std::uint32_t> miniFatSectors;
    std::vector<std::uint32_t> miniStreamSectors;
    std::vector<std::uint8_t> miniStream;     // the root's stream, whole
    std::vector<DirectoryEntry> entries;      // as ReadCheckedDirectory gives them
};

// Indexed as in the file; entries the tree does not reach are left empty. Entry 0
// is the root storage. Throws Failure naming the file when the header, the
// allocation tables or the directory are damaged, when the tree reaches an entry
// twice, when a reached entry has a name MS-CFB forbids or shares its name with a
// sibling, or when a stream's sectors run past the file, fall short of its size
// or are shared with another stream or with the allocation tables.
std::vector<DirectoryEntry> ReadCheckedDirectory(const FileBytes& file, const std::string& displayName);
// The same checks; no stream's bytes are kept, every stream is only followed
// along its chain (its sectors or mini sectors listed), as an editor compares
// them with the file: the mini stream is held whole.
CompoundLayout ReadCheckedLayout(const FileBytes& file, const std::string& displayName);

// Why a name cannot be carried over ("" when it can): MS-CFB 2.6.1 allows at most
// 31 UTF-16 code units and forbids "/", "\", ":" and "!". Control characters are
// refused too, except as the first character, where OLE's own streams
// ("\x05SummaryInformation", "\x01CompObj") have them.
std::string ForbiddenNameReason(const std::string& utf8Name);

}  // namespace tolvarin::excelfile::cfb
