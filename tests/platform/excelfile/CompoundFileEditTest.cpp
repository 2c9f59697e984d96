// What a save does to a compound workbook's file: it edits the file in place.
// Over workbooks of every kind the container takes, add-module three times and
// compare each file with the one before: what the save did not change keeps its
// sectors and bytes, entries and trees; what it freed is zero; the file stays
// sound to an independent check and to an independent reader; and edits after
// the first grow it by little more than the new module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "CompoundFileCheck.h"
#include "EngineTestSupport.h"
#include "SaveTestSupport.h"
#include "platform/Failure.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/cfb/Directory.h"

namespace tolvarin::excelfile::testing {
namespace {

constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kMiniSectorSize = 64;

using StreamMap = std::map<std::string, std::vector<std::uint8_t>>;

struct Layout {
    cfb::CompoundLayout file;
    // Entries by path ("/_VBA_PROJECT_CUR/VBA/dir"; a storage's ends in "/").
    std::map<std::string, std::uint32_t> byPath;
};

Layout ReadLayout(const std::vector<std::uint8_t>& bytes) {
    Layout result{cfb::ReadCheckedLayout(cfb::FileBytes(bytes), "file"), {}};
    std::function<void(std::uint32_t, const std::string&)> walk = [&](std::uint32_t storage, const std::string& prefix) {
        for (std::uint32_t child : result.file.entries[storage].children) {
            const auto& entry = result.file.entries[child];
            const std::string path = prefix + entry.name + (entry.isStorage ? "/" : "");
            result.byPath[path] = child;
            if (entry.isStorage) walk(child, path);
        }
    };
    walk(0, "/");
    return result;
}

StreamMap StreamsOf(const std::vector<std::uint8_t>& bytes) {
    StreamMap streams;
    ListStreams(cfb::ReadCompoundFile(bytes, "file"), "", streams);
    return streams;
}

std::vector<std::uint8_t> EntryBytes(const Layout& l, std::uint32_t index) {
    const auto at = l.file.directory.begin() + static_cast<std::ptrdiff_t>(index * kEntrySize);
    return {at, at + kEntrySize};
}

std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::set<std::string> ChildNames(const Layout& l, std::uint32_t storage) {
    std::set<std::string> names;
    for (std::uint32_t child : l.file.entries[storage].children) names.insert(l.file.entries[child].name);
    return names;
}

// The storage an entry's path lies in ("/" for the root), and its index.
std::uint32_t ParentOf(const Layout& l, const std::string& path) {
    std::string trimmed = path.substr(0, path.size() - (path.back() == '/' ? 1 : 0));
    const std::string parent = trimmed.substr(0, trimmed.rfind('/') + 1);
    return parent == "/" ? 0 : l.byPath.at(parent);
}

// Whether a storage's sibling tree, read from the directory's bytes, is a
// red-black tree: black top, no red under red, as many black entries on each path.
bool IsRedBlack(const Layout& l, std::uint32_t storage) {
    const auto& d = l.file.directory;
    const auto red = [&](std::uint32_t e) { return d[e * kEntrySize + 0x43] == 0; };
    std::function<int(std::uint32_t, bool)> black = [&](std::uint32_t e, bool parentRed) -> int {
        if (e == kNoStream) return 0;
        if (red(e) && parentRed) return -1;
        const int left = black(U32(d, e * kEntrySize + 0x44), red(e));
        const int right = black(U32(d, e * kEntrySize + 0x48), red(e));
        if (left < 0 || left != right) return -1;
        return left + (red(e) ? 0 : 1);
    };
    const std::uint32_t top = U32(d, storage * kEntrySize + 0x4C);
    return top == kNoStream || (!red(top) && black(top, false) >= 0);
}

// Where mini sector `mini` lies in the file.
std::uint64_t MiniOffset(const Layout& l, std::uint32_t mini) {
    const std::uint64_t at = std::uint64_t{mini} * kMiniSectorSize;
    return (l.file.miniStreamSectors.at(at / l.file.sectorSize) + 1) * l.file.sectorSize + at % l.file.sectorSize;
}

bool SameBytesAt(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::uint64_t at, std::uint64_t length) {
    return at + length <= a.size() && at + length <= b.size() &&
           std::equal(a.begin() + static_cast<std::ptrdiff_t>(at), a.begin() + static_cast<std::ptrdiff_t>(at + length),
                      b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Every stream as olefile reads it; nullopt when olefile is not there.
std::optional<StreamMap> StreamsByOlefile(const std::string& file) {
    const std::string script = std::string(TOLVARIN_TEST_DATA) + "/../platform/excelfile/olefile_streams.py";
    TempFolder out;
    const std::string command = "/usr/bin/python3 '" + script + "' '" + file + "' '" + out.Path() + "'";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
    EXPECT_EQ(status, 0) << "olefile could not read " << file;
    StreamMap streams;
    std::ifstream listing(out.Path() + "/list");
    std::string line;
    while (std::getline(listing, line)) {
        const std::size_t tab = line.find('\t');
        std::string path;
        for (std::size_t i = 0; i + 1 < tab; i += 2) path.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
        streams[path] = ReadBytes(out.Path() + "/" + line.substr(tab + 1));
    }
    return streams;
}

// Everything the save of `after` from `before` must have kept, freed or made sound.
void ExpectEditedInPlace(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                         const std::string& file, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(CheckCompoundFile(after), std::vector<std::string>{});
    const Layout lb = ReadLayout(before), la = ReadLayout(after);
    const StreamMap sb = StreamsOf(before), sa = StreamsOf(after);
    const std::uint64_t sectorSize = lb.file.sectorSize;
    ASSERT_EQ(la.file.sectorSize, sectorSize);

    std::set<std::uint32_t> changedBefore;  // entries of `before` whose stream changed or went away
    for (const auto& [path, index] : lb.byPath) {
        if (path.back() == '/') continue;
        const auto found = sa.find(path);
        if (found == sa.end() || found->second != sb.at(path)) {
            changedBefore.insert(index);
            continue;
        }
        // An untouched stream: the same entry, the same sectors, the same bytes there.
        ASSERT_EQ(la.byPath.at(path), index) << path;
        const auto& was = lb.file.entries[index];
        const auto& is = la.file.entries[index];
        EXPECT_EQ(is.sectors, was.sectors) << path;
        EXPECT_EQ(is.inMiniStream, was.inMiniStream) << path;
        for (std::size_t k = 0; k < was.sectors.size(); ++k) {
            if (was.inMiniStream) {
                EXPECT_EQ(MiniOffset(la, was.sectors[k]), MiniOffset(lb, was.sectors[k])) << path;
                EXPECT_TRUE(SameBytesAt(before, after, MiniOffset(lb, was.sectors[k]),
                                        std::min<std::uint64_t>(kMiniSectorSize, was.size - k * kMiniSectorSize)))
                    << path;
            } else {
                EXPECT_TRUE(SameBytesAt(before, after, (was.sectors[k] + 1) * sectorSize,
                                        std::min<std::uint64_t>(sectorSize, was.size - k * sectorSize)))
                    << path;
            }
        }
    }

    // Untouched entries: in a storage whose entries stay, themselves unchanged.
    for (const auto& [path, index] : lb.byPath) {
        const std::uint32_t parentBefore = ParentOf(lb, path);
        if (!la.byPath.count(path) || ChildNames(lb, parentBefore) != ChildNames(la, ParentOf(la, path))) continue;
        const bool storage = path.back() == '/';
        if (!storage && changedBefore.count(index)) continue;
        if (storage && ChildNames(lb, index) != ChildNames(la, la.byPath.at(path))) continue;
        if (storage && lb.file.entries[index].clsid != la.file.entries[la.byPath.at(path)].clsid) continue;
        EXPECT_EQ(EntryBytes(la, index), EntryBytes(lb, index)) << path;
    }
    // The root's tree keeps its shape while its entries stay.
    if (ChildNames(lb, 0) == ChildNames(la, 0))
        EXPECT_EQ(U32(EntryBytes(la, 0), 0x4C), U32(EntryBytes(lb, 0), 0x4C));

    // Trees that were red-black trees still are; every new storage's is one.
    for (const auto& [path, index] : la.byPath) {
        if (path.back() != '/') continue;
        const auto was = lb.byPath.find(path);
        if (was == lb.byPath.end() || IsRedBlack(lb, was->second)) EXPECT_TRUE(IsRedBlack(la, index)) << path;
    }
    if (IsRedBlack(lb, 0)) EXPECT_TRUE(IsRedBlack(la, 0)) << "the root's tree";

    // Entries the save freed or made are unused entries as MS-CFB 2.6.3 has them.
    const std::size_t entries = la.file.directory.size() / kEntrySize;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::vector<std::uint8_t> bytes = EntryBytes(la, i);
        if (bytes[0x42] != 0) continue;
        if (i < lb.file.directory.size() / kEntrySize && EntryBytes(lb, i) == bytes) continue;
        std::vector<std::uint8_t> unused(kEntrySize, 0);
        std::fill(unused.begin() + 0x44, unused.begin() + 0x50, 0xFF);
        EXPECT_EQ(bytes, unused) << "entry " << i;
    }

    // Sectors and mini sectors the save freed are zero.
    std::set<std::uint32_t> inUse(la.file.fatSectors.begin(), la.file.fatSectors.end());
    std::set<std::uint32_t> miniInUse;
    for (const auto* chain : {&la.file.difatSectors, &la.file.directorySectors, &la.file.miniFatSectors,
                              &la.file.miniStreamSectors})
        inUse.insert(chain->begin(), chain->end());
    for (const auto& entry : la.file.entries) (entry.inMiniStream ? miniInUse : inUse).insert(entry.sectors.begin(), entry.sectors.end());
    for (std::uint32_t index : changedBefore) {
        const auto& was = lb.file.entries[index];
        for (std::uint32_t sector : was.sectors) {
            if (was.inMiniStream) {
                const std::uint64_t at = std::uint64_t{sector} * kMiniSectorSize;
                if (miniInUse.count(sector) || at >= la.file.miniStream.size()) continue;
                EXPECT_TRUE(std::all_of(la.file.miniStream.begin() + static_cast<std::ptrdiff_t>(at),
                                        la.file.miniStream.begin() + static_cast<std::ptrdiff_t>(at + kMiniSectorSize),
                                        [](std::uint8_t b) { return b == 0; }))
                    << "mini sector " << sector;
                continue;
            }
            const std::uint64_t at = (std::uint64_t{sector} + 1) * sectorSize;
            if (inUse.count(sector) || at >= after.size()) continue;
            EXPECT_TRUE(std::all_of(after.begin() + static_cast<std::ptrdiff_t>(at),
                                    after.begin() + static_cast<std::ptrdiff_t>(at + sectorSize),
                                    [](std::uint8_t b) { return b == 0; }))
                << "sector " << sector;
        }
    }

    // An independent reader finds every stream as ours does.
    const std::optional<StreamMap> olefile = StreamsByOlefile(file);
    if (!olefile) {
        ADD_FAILURE() << "olefile is not installed for /usr/bin/python3 (scripts/install-deps.sh --tests)";
        return;
    }
    StreamMap ours;
    for (const auto& [path, data] : sa)
        if (path.back() != '/') ours[path] = data;
    EXPECT_TRUE(*olefile == ours);
}

cfb::Entry Tree(const std::string& fixture) {
    return cfb::ReadCompoundFile(ReadBytes(FixturePath(fixture)), fixture);
}

struct Kind {
    std::string name;
    std::string extension;
    std::function<std::vector<std::uint8_t>()> make;
    bool locked = false;
};

std::vector<Kind> Kinds() {
    const auto fixture = [](const std::string& relative) { return [relative] { return ReadBytes(FixturePath(relative)); }; };
    return {
        {"512-byte sectors, written by Excel", ".xls", fixture("with-vba-xls/SimpleMacro.xls")},
        {"4,096-byte sectors", ".xls", [] { return cfb::WriteCompoundFile(Tree("with-vba-xls/SimpleMacro.xls"), 4); }},
        {"many streams in the mini stream", ".xls", fixture("with-vba-xls/59830.xls")},
        {"written by another program", ".xls", fixture("with-vba-xls/44891.xls")},
        {"a user form, by Mac Excel", ".xls", fixture("with-vba-xls/BlankSheetTypes.xls")},
        {"a table long enough for a DIFAT", ".xls",
         [] {
             cfb::Entry root = Tree("with-vba-xls/SquareMacro.xls");
             cfb::Entry padding;
             padding.name = "Padding";
             padding.data.resize(8 << 20);
             for (std::size_t i = 0; i < padding.data.size(); ++i) padding.data[i] = static_cast<std::uint8_t>(i * 13);
             root.children.push_back(std::move(padding));
             return cfb::WriteCompoundFile(root);
         }},
        {"an embedded workbook with its own project", ".xls",
         [] {
             cfb::Entry root = Tree("with-vba-xls/SimpleMacro.xls");
             cfb::Entry embedded;
             embedded.name = "MBD0049DB15";
             embedded.isStorage = true;
             embedded.children = Tree("with-vba-xls/39234.xls").children;
             root.children.push_back(std::move(embedded));
             return cfb::WriteCompoundFile(root);
         }},
        {"a project we create, beside an embedded object", ".xla", fixture("no-vba/embedded-simple-2007.xla")},
        {"a locked project", ".xls", fixture("with-vba-xls/31749.xls"), true},
    };
}

TEST(CompoundFileEdit, AddModuleEditsTheFileInPlace) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        const std::string path = folder.Path() + "/book" + kind.extension;
        WriteBytes(path, kind.make());
        if (kind.name.find("DIFAT") != std::string::npos) ASSERT_GT(U32(ReadBytes(path), 0x48), 0u);
        if (kind.locked) {
            const std::vector<std::uint8_t> before = ReadBytes(path);
            EXPECT_THROW(AddMacro(path), Failure);
            EXPECT_TRUE(ReadBytes(path) == before) << "a refused save changed the file";
            continue;
        }
        std::vector<std::uint8_t> before = ReadBytes(path);
        const std::size_t sectorSize = std::size_t{1} << U32(before, 0x1E) % 65536;
        for (int round = 1; round <= 3; ++round) {
            AddMacro(path);
            const std::vector<std::uint8_t> after = ReadBytes(path);
            ExpectEditedInPlace(before, after, path, "add-module " + std::to_string(round));
            if (round > 1) {
                // The new module, its entry and what the project's own streams grow by
                // take a few mini sectors, at most a sector of mini stream, of its
                // table and of directory each.
                EXPECT_LE(after.size(), before.size() + 3 * sectorSize) << "add-module " << round;
            }
            before = after;
        }
    }
}

}  // namespace
}  // namespace tolvarin::excelfile::testing
