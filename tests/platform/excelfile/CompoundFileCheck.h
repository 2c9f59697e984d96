/*
 * CheckCompoundFile runs as stages that each feed the next: header fields give the sector size and
 * counts, the DIFAT yields the FAT's sectors, the FAT yields the directory and mini FAT chains,
 * and the directory's entries drive the tree walk and the stream checks. One ownership count per
 * sector is shared by every claim, so a sector taken by two structures is reported whichever
 * claims it second. Where a stage leaves nothing to build on, such as no usable FAT or no root
 * entry, the function returns early with what it has found.
 */
#pragma once
// An independent check of a compound file's structure as MS-CFB lays it down: the
// header, the DIFAT (header and chained sectors), the FAT and mini FAT, every
// directory entry reachable from the root exactly once, every chain as long as
// its stream and ending where it should, no sector owned twice, and each
// storage's children in a tree ordered by the format's name comparison. Returns
// what is wrong, one line each; nothing when the file is sound. Written apart from
// the engine's reader and writer (cfb/) so the check does not repeat the code it checks;
// it shares only the Unicode data's upper case, itself compared with glib's.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/excelfile/text/CharacterProperties.h"

namespace tolvarin::excelfile::testing {

namespace cfbcheck {
// Reserved FAT values; the DIFAT chain's end is accepted as either kEndOfChain or kFree.
constexpr std::uint32_t kDifSect = 0xFFFFFFFC, kFatSect = 0xFFFFFFFD, kEndOfChain = 0xFFFFFFFE, kFree = 0xFFFFFFFF;
// Marks a left, right or child link with no target.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kHeaderDifatEntries = 109;
// Streams of this size or more use regular sectors; smaller ones use the mini stream.
constexpr std::uint64_t kMiniStreamCutoff = 4096;
constexpr std::size_t kDirectoryEntrySize = 128;

// Little-endian read; the top byte is cast before shifting so bit 31 does not land in a signed
// int. There is no bounds check, so p + 4 must stay within b.
inline std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t p) {
    return b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (static_cast<std::uint32_t>(b[p + 3]) << 24);
}
inline std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t p) {
    return static_cast<std::uint16_t>(b[p] | (b[p + 1] << 8));
}

// One 128-byte directory record, decoded at the offsets read in the parsing loop.
struct DirEntry {
    std::vector<std::uint16_t> name;  // UTF-16, without the terminator
    std::uint8_t type = 0;            // 0 unused, 1 storage, 2 stream, 5 root
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    // A regular sector or a mini sector, depending on whether size reaches the mini stream cutoff.
    std::uint32_t start = 0;
    std::uint64_t size = 0;
};

// MS-CFB's order of sibling names: shorter first, then by the upper-case form of
// each UTF-16 code unit.
inline int CompareNames(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b) {
    // Length decides first: "AB" sorts before "ABC" whatever the letters.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // "a" and "A" compare equal here, which the order check counts as out of order.
        const char32_t x = text::SimpleUpperCase(a[i]), y = text::SimpleUpperCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}
}  // namespace cfbcheck

inline std::vector<std::string> CheckCompoundFile(const std::vector<std::uint8_t>& file) {
    using namespace cfbcheck;
    std::vector<std::string> problems;
    const auto problem = [&](const std::string& what) { problems.push_back(what); };
    static const std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Without the signature nothing else can be read, so this is the only problem returned.
    if (file.size() < 512 || !std::equal(kSignature, kSignature + 8, file.begin())) return {"no compound-file header"};
    const std::uint16_t shift = U16(file, 30);
    if (shift != 9 && shift != 12) return {"sector shift " + std::to_string(shift)};
    const std::size_t sectorSize = std::size_t{1} << shift;
    // The mini sector shift is not checked and is used as read.
    const std::size_t miniSectorSize = std::size_t{1} << U16(file, 32);
    const std::size_t perSector = sectorSize / 4;
    // The header fills the first sector-size bytes, and a partial last sector is counted. For
    // example, a 2,660-byte file with 512-byte sectors gives (2148 + 511) / 512 = 5 sectors.
    const std::size_t sectorCount = (file.size() - sectorSize + sectorSize - 1) / sectorSize;
    if ((file.size() - sectorSize) % sectorSize != 0) problem("the file is not a whole number of sectors");
    const std::uint32_t fatSectors = U32(file, 44), firstDir = U32(file, 48), firstMiniFat = U32(file, 60),
                        miniFatSectors = U32(file, 64), firstDifat = U32(file, 68), difatSectors = U32(file, 72);
    if (U32(file, 56) != kMiniStreamCutoff) problem("mini stream cutoff is not 4096");
    // Sector 0 starts right after the header, so with 512-byte sectors sector n is at 512 × (n +
    // 1).
    const auto sectorAt = [&](std::uint32_t n) { return sectorSize * (static_cast<std::size_t>(n) + 1); };
    std::vector<int> owner(sectorCount, 0);  // how many structures claim each sector
    // Returns false only for a sector past the end; a second claim is reported but still returns
    // true.
    const auto claim = [&](std::uint32_t n, const std::string& what) {
        if (n >= sectorCount) {
            problem(what + " names sector " + std::to_string(n) + " past the end");
            return false;
        }
        if (++owner[n] > 1) problem("sector " + std::to_string(n) + " is used twice (" + what + ")");
        return true;
    };

    // DIFAT: 109 entries in the header, then a chain of sectors whose last entry links on.
    std::vector<std::uint32_t> fatList;
    // The header's DIFAT starts at offset 76 and holds 109 FAT sector numbers.
    for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) fatList.push_back(U32(file, 76 + 4 * i));
    std::vector<std::uint32_t> difatList;
    std::uint32_t next = firstDifat;
    for (std::uint32_t i = 0; i < difatSectors; ++i) {
        if (next >= sectorCount) {
            problem("the DIFAT chain is shorter than the header says");
            break;
        }
        difatList.push_back(next);
        claim(next, "DIFAT");
        // Every slot but the last holds a FAT sector number, 127 of them in a 512-byte sector; the
        // last slot links to the next DIFAT sector.
        for (std::size_t k = 0; k + 1 < perSector; ++k) fatList.push_back(U32(file, sectorAt(next) + 4 * k));
        next = U32(file, sectorAt(next) + 4 * (perSector - 1));
    }
    if (difatSectors > 0 && next != kEndOfChain && next != kFree) problem("the DIFAT chain does not end");
    if (difatSectors == 0 && firstDifat != kEndOfChain) problem("no DIFAT sectors but a first DIFAT sector");
    // Slots beyond the counted FAT sectors must be free.
    for (std::size_t i = fatSectors; i < fatList.size(); ++i)
        if (fatList[i] != kFree) problem("a DIFAT entry past the FAT sector count is used");
    // The comma operator adds the message, then returns the list.
    if (fatList.size() < fatSectors) return problems.push_back("fewer FAT sectors listed than counted"), problems;
    fatList.resize(fatSectors);

    std::vector<std::uint32_t> fat;
    for (const std::uint32_t s : fatList) {
        // A FAT sector past the end stops the check, since the FAT would have a gap.
        if (!claim(s, "FAT")) return problems;
        for (std::size_t k = 0; k < perSector; ++k) fat.push_back(U32(file, sectorAt(s) + 4 * k));
    }
    for (const std::uint32_t s : fatList)
        if (fat[s] != kFatSect) problem("FAT sector " + std::to_string(s) + " is not marked FATSECT");
    for (const std::uint32_t s : difatList)
        if (s < fat.size() && fat[s] != kDifSect) problem("DIFAT sector " + std::to_string(s) + " is not marked DIFSECT");
    // Each sector needs a FAT entry; perSector entries come from each FAT sector.
    if (fat.size() < sectorCount) problem("the FAT does not cover the file");

    // Follows the FAT from start, claiming each sector, and stops at the first one already owned.
    // That ends loops and shared chains, since a revisit pushes the count above one. The returned
    // list leaves out that sector.
    const auto chain = [&](std::uint32_t start, const std::string& what) {
        std::vector<std::uint32_t> sectors;
        for (std::uint32_t s = start; s != kEndOfChain;) {
            if (s >= fat.size() || s >= sectorCount) {
                problem(what + ": chain leaves the file at " + std::to_string(s));
                break;
            }
            if (!claim(s, what)) break;
            if (owner[s] > 1) break;
            sectors.push_back(s);
            s = fat[s];
        }
        return sectors;
    };
    std::vector<std::uint8_t> directory;
    // The directory is the chain's sectors joined in chain order.
    for (const std::uint32_t s : chain(firstDir, "directory"))
        directory.insert(directory.end(), file.begin() + sectorAt(s), file.begin() + sectorAt(s) + sectorSize);
    std::vector<std::uint32_t> miniFat;
    const std::vector<std::uint32_t> miniFatChain = firstMiniFat == kEndOfChain ? std::vector<std::uint32_t>{}
                                                                                 : chain(firstMiniFat, "mini FAT");
    if (miniFatChain.size() != miniFatSectors) problem("the mini FAT chain's length differs from the header");
    for (const std::uint32_t s : miniFatChain)
        for (std::size_t k = 0; k < perSector; ++k) miniFat.push_back(U32(file, sectorAt(s) + 4 * k));

    std::vector<DirEntry> entries;
    // Only whole 128-byte records are read; a trailing fragment is ignored.
    for (std::size_t at = 0; at + kDirectoryEntrySize <= directory.size(); at += kDirectoryEntrySize) {
        DirEntry e;
        // The length is in bytes and includes the terminator, so "Root Entry" has 22 and gives 10
        // units. Names are capped at 31 units.
        const std::uint16_t nameBytes = U16(directory, at + 64);
        for (std::size_t k = 0; k + 2 < nameBytes && k < 62; k += 2) e.name.push_back(U16(directory, at + k));
        e.type = directory[at + 66];
        e.left = U32(directory, at + 68);
        e.right = U32(directory, at + 72);
        e.child = U32(directory, at + 76);
        e.start = U32(directory, at + 116);
        e.size = U32(directory, at + 120) | (static_cast<std::uint64_t>(U32(directory, at + 124)) << 32);
        // With 512-byte sectors only the low 32 bits of the size count.
        if (sectorSize == 512) e.size &= 0xFFFFFFFF;
        entries.push_back(e);
    }
    // The walk starts from entry 0, which must be the root (type 5).
    if (entries.empty() || entries[0].type != 5) return problems.push_back("no root entry"), problems;

    // Every entry reachable from the root once; each storage's tree in order.
    std::vector<int> seen(entries.size(), 0);
    // Declared first so walkTree can descend into storages through it.
    std::function<void(std::uint32_t, const std::string&)> walkStorage;
    const auto walkTree = [&](std::uint32_t top, const std::string& where) {
        std::vector<std::uint32_t> inOrder;
        // An in-order walk, so inOrder lists the siblings in tree order. Cycles are caught by
        // seen, and very deep chains by the depth limit.
        std::function<void(std::uint32_t, int)> visit = [&](std::uint32_t n, int depth) {
            if (n == kNoStream) return;
            if (n >= entries.size() || depth > 1000) return problem(where + ": a link leaves the directory");
            // The count is shared by every tree, so an entry linked from two storages is caught as
            // well.
            if (++seen[n] > 1) return problem(where + ": entry " + std::to_string(n) + " is reached twice");
            visit(entries[n].left, depth + 1);
            inOrder.push_back(n);
            visit(entries[n].right, depth + 1);
        };
        visit(top, 0);
        // The order is strict, so two equal names are also reported.
        for (std::size_t i = 1; i < inOrder.size(); ++i)
            if (CompareNames(entries[inOrder[i - 1]].name, entries[inOrder[i]].name) >= 0)
                problem(where + ": siblings out of order at entry " + std::to_string(inOrder[i]));
        // Only storages (type 1) are descended into; the child links of streams are not followed.
        for (const std::uint32_t n : inOrder)
            if (entries[n].type == 1) walkStorage(n, where + "/" + std::to_string(n));
    };
    walkStorage = [&](std::uint32_t storage, const std::string& where) { walkTree(entries[storage].child, where); };
    // The root is marked first so that a link back to entry 0 is reported as reached twice.
    seen[0] = 1;
    walkStorage(0, "root");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].type != 0 && seen[i] == 0) problem("entry " + std::to_string(i) + " cannot be reached");
        if (entries[i].type == 0 && seen[i] != 0) problem("unused entry " + std::to_string(i) + " is linked");
        // An unused entry links to nothing (MS-CFB 2.6.3): its sibling and child
        // fields hold NOSTREAM, not a zero that names the root.
        const DirEntry& e = entries[i];
        if (e.type == 0 && (e.left != kNoStream || e.right != kNoStream || e.child != kNoStream))
            problem("unused entry " + std::to_string(i) + " does not link to NOSTREAM");
    }

    // Chains: the mini stream is the root's; small streams live in it.
    const std::vector<std::uint32_t> miniStream = entries[0].size ? chain(entries[0].start, "mini stream")
                                                                  : std::vector<std::uint32_t>{};
    if (miniStream.size() * sectorSize < entries[0].size) problem("the mini stream is shorter than the root says");
    // Mini sectors are counted apart from regular sectors, because their numbers index the mini
    // FAT.
    std::vector<int> miniOwner(miniFat.size(), 0);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const DirEntry& e = entries[i];
        // Streams that cannot be reached were reported above and are not checked again.
        if (e.type != 2 || seen[i] == 0) continue;
        const std::string what = "stream entry " + std::to_string(i);
        if (e.size == 0) continue;
        // Such a stream needs its size in whole sectors: 4,096 bytes take 8 sectors of 512.
        if (e.size >= kMiniStreamCutoff) {
            const std::size_t length = chain(e.start, what).size();
            if (length != (e.size + sectorSize - 1) / sectorSize) problem(what + ": chain length differs from its size");
            continue;
        }
        std::size_t length = 0;
        // The length is counted in the step, so a mini sector that breaks the loop is not counted.
        for (std::uint32_t s = e.start; s != kEndOfChain; s = miniFat[s], ++length) {
            // Mini sector s must end within the mini stream's sectors, at (s + 1) × the mini
            // sector size.
            if (s >= miniFat.size() || (s + 1) * miniSectorSize > miniStream.size() * sectorSize) {
                problem(what + ": mini chain leaves the mini stream");
                break;
            }
            // A revisited mini sector ends mini chains that loop.
            if (++miniOwner[s] > 1) {
                problem(what + ": mini sector " + std::to_string(s) + " is used twice");
                break;
            }
        }
        // A 100-byte stream with 64-byte mini sectors needs 2.
        if (length != (e.size + miniSectorSize - 1) / miniSectorSize) problem(what + ": mini chain length differs");
    }
    return problems;
}

}  // namespace tolvarin::excelfile::testing
