#include "platform/excelfile/cfb/CompoundFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "platform/Failure.h"
#include "platform/excelfile/CompoundFileCheck.h"
#include "platform/excelfile/cfb/Directory.h"

namespace tolvarin::excelfile::cfb {
namespace {

std::string Fixture(const std::string& relative) {
    return std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + relative;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ExpectSameTree(const Entry& a, const Entry& b, const std::string& where) {
    ASSERT_EQ(a.isStorage, b.isStorage) << where;
    EXPECT_EQ(a.data, b.data) << where;
    if (!a.isStorage) return;
    EXPECT_EQ(a.clsid, b.clsid) << where;
    ASSERT_EQ(a.children.size(), b.children.size()) << where;
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        EXPECT_EQ(a.children[i].name, b.children[i].name) << where;
        ExpectSameTree(a.children[i], b.children[i], where + "/" + a.children[i].name);
    }
}

TEST(CompoundFile, ReadsTheWholeTreeOfARealWorkbook) {
    Entry root = ReadCompoundFile(ReadBytes(Fixture("with-vba-xls/SimpleMacro.xls")), "SimpleMacro.xls");
    ASSERT_NE(root.Find("Workbook"), nullptr);
    const Entry* project = root.Find("_VBA_PROJECT_CUR");
    ASSERT_NE(project, nullptr);
    ASSERT_TRUE(project->isStorage);
    const Entry* vba = project->Find("VBA");
    ASSERT_NE(vba, nullptr);
    ASSERT_NE(vba->Find("dir"), nullptr);
    EXPECT_FALSE(vba->Find("dir")->data.empty());
    EXPECT_NE(vba->Find("Module1"), nullptr);
    EXPECT_NE(project->Find("PROJECT"), nullptr);
}

// Writing a tree and reading it back gives the same names, order, class ids and bytes.
TEST(CompoundFile, WriteThenReadKeepsEverything) {
    for (const char* name : {"with-vba-xls/31749.xls", "with-vba-xls/Test_git_issue_642.xls",
                             "no-vba/Test_LotsOfSheets.xls", "vbaproject-bin/62624.bin",
                             "bad/agile_AES256_SHA512_CBC_pwd_password.xlsx"}) {
        Entry original = ReadCompoundFile(ReadBytes(Fixture(name)), name);
        std::vector<std::uint8_t> written = WriteCompoundFile(original);
        ASSERT_TRUE(LooksLikeCompoundFile(written)) << name;
        Entry again = ReadCompoundFile(written, name);
        ExpectSameTree(original, again, name);
    }
}

TEST(CompoundFile, WritesIntoAnOpenFile) {
    Entry original = ReadCompoundFile(ReadBytes(Fixture("with-vba-xls/39234.xls")), "39234.xls");
    auto path = std::filesystem::temp_directory_path() / "tolvarin-cfb-write-test.xls";
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    WriteCompoundFile(original, file, path.string());
    std::fclose(file);
    Entry again = ReadCompoundFile(ReadBytes(path.string()), path.string());
    std::filesystem::remove(path);
    ExpectSameTree(original, again, "39234.xls");
}

TEST(CompoundFile, DamagedFilesFailNamingTheFile) {
    struct Case {
        const char* file;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"bad/oleloop.xls", ReadBytes(Fixture("bad/oleloop.xls"))},
        {"bad/Test_Issue_12556_corrupt.xls", ReadBytes(Fixture("bad/Test_Issue_12556_corrupt.xls"))},
        {"bad/too_small.xls", ReadBytes(Fixture("bad/too_small.xls"))},
        {"empty", {}},
    };
    // A real workbook cut in half.
    auto whole = ReadBytes(Fixture("with-vba-xls/31749.xls"));
    cases.push_back({"half of 31749.xls", {whole.begin(), whole.begin() + whole.size() / 2}});
    for (const auto& c : cases) {
        try {
            ReadCompoundFile(c.bytes, c.file);
            ADD_FAILURE() << c.file << " was read";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Kind(), FailureKind::Damaged) << failure.what();
            EXPECT_EQ(failure.Subject(), c.file) << failure.what();
        }
    }
}

// A small file written by us, patched where a test needs damage: two large
// streams (in the file's own sectors) and two small ones (in the mini stream).
class DamagedDirectory : public ::testing::Test {
public:
    void SetUp() override {
        Entry root;
        root.isStorage = true;
        for (auto [name, size] : {std::pair{"Alpha", 5000}, {"Beta", 5000}, {"Gamma", 100}, {"Delta", 100}}) {
            Entry stream;
            stream.name = name;
            stream.data.assign(static_cast<std::size_t>(size), static_cast<std::uint8_t>(name[0]));
            root.children.push_back(stream);
        }
        bytes = WriteCompoundFile(root);
    }

    // The directory entry whose name is `name`: its first byte in the file.
    std::size_t EntryOf(const std::string& name) const {
        std::vector<std::uint8_t> utf16;
        for (char c : name) utf16.insert(utf16.end(), {static_cast<std::uint8_t>(c), 0});
        utf16.insert(utf16.end(), {0, 0});
        auto at = std::search(bytes.begin(), bytes.end(), utf16.begin(), utf16.end());
        EXPECT_NE(at, bytes.end()) << name;
        return static_cast<std::size_t>(at - bytes.begin());
    }
    void Put32(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void CopyStart(const std::string& from, const std::string& to) {
        Put32(EntryOf(to) + 0x74, bytes[EntryOf(from) + 0x74] | bytes[EntryOf(from) + 0x75] << 8);
    }

    std::vector<std::uint8_t> bytes;
};

// Whatever reading cannot carry over to a written file refuses the whole file,
// naming it and, where it can, the entry: a save must never drop or rename a stream.
TEST_F(DamagedDirectory, EveryKindOfDamageIsRefusedAtOpen) {
    ASSERT_NO_THROW(ReadCompoundFile(bytes, "sound.xls"));
    struct Case {
        const char* what;
        std::function<void(DamagedDirectory&)> damage;
        const char* expected;
    };
    const Case cases[] = {
        {"a slash in a name", [](DamagedDirectory& d) { d.bytes[d.EntryOf("Beta") + 2] = '/'; }, "\"B/ta\""},
        {"a line break in a name", [](DamagedDirectory& d) { d.bytes[d.EntryOf("Beta") + 2] = '\n'; }, "control character"},
        {"a colon in a name", [](DamagedDirectory& d) { d.bytes[d.EntryOf("Beta") + 2] = ':'; }, "forbid"},
        {"a name of 32 characters", [](DamagedDirectory& d) { d.bytes[d.EntryOf("Beta") + 0x40] = 66; }, "longer than 31"},
        {"a name without its terminator", [](DamagedDirectory& d) { d.bytes[d.EntryOf("Beta") + 0x40] = 6; }, "no proper name"},
        {"two names alike but for case", [](DamagedDirectory& d) {
             const std::size_t at = d.EntryOf("Delta");
             const std::string gamma = "GAMMA";
             for (std::size_t i = 0; i < gamma.size(); ++i) d.bytes[at + 2 * i] = static_cast<std::uint8_t>(gamma[i]);
         }, "two entries"},
        {"a large stream past the end", [](DamagedDirectory& d) { d.Put32(d.EntryOf("Beta") + 0x78, 900000); }, "Beta"},
        {"a large stream longer than its chain", [](DamagedDirectory& d) { d.Put32(d.EntryOf("Beta") + 0x78, 5000 + 512 * 3); }, "Beta"},
        {"a small stream past the mini stream", [](DamagedDirectory& d) { d.Put32(d.EntryOf("Delta") + 0x78, 3000); }, "Delta"},
        {"two large streams sharing sectors", [](DamagedDirectory& d) { d.CopyStart("Alpha", "Beta"); }, "overlaps"},
        {"two small streams sharing sectors", [](DamagedDirectory& d) { d.CopyStart("Gamma", "Delta"); }, "overlaps"},
        {"an entry listed twice", [](DamagedDirectory& d) {
             // Beta's left or right sibling link made to point at the root's first child again.
             const std::size_t root = d.EntryOf("Root Entry");
             const std::size_t beta = d.EntryOf("Beta");
             d.Put32(beta + 0x44, d.bytes[root + 0x4C] | d.bytes[root + 0x4D] << 8);
             d.Put32(beta + 0x48, d.bytes[root + 0x4C] | d.bytes[root + 0x4D] << 8);
         }, "twice"},
        {"a large stream starting in the allocation table", [](DamagedDirectory& d) {
             // The header's first entry of the table's own list of sectors.
             d.Put32(d.EntryOf("Beta") + 0x74, d.bytes[0x4C] | d.bytes[0x4D] << 8);
         }, "overlaps"},
        {"a header counting more table sectors than the file has", [](DamagedDirectory& d) { d.Put32(0x48, 0x00E40000); },
         "allocation table"},
    };
    const std::vector<std::uint8_t> sound = bytes;
    for (const Case& c : cases) {
        bytes = sound;
        c.damage(*this);
        try {
            ReadCompoundFile(bytes, "damaged.xls");
            ADD_FAILURE() << c.what << ": was read";
        } catch (const Failure& failure) {
            const std::string text = failure.what();
            EXPECT_NE(text.find("\"damaged.xls\" is damaged"), std::string::npos) << c.what << ": " << text;
            EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ": " << text;
        }
    }
}

TEST(CompoundFile, NamesThatCannotBeReadBackAreNotWritten) {
    for (const char* name : {"A/B", "A\\B", "A:B", "A!B", "A\nB", "", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"}) {
        Entry root;
        root.isStorage = true;
        root.children.push_back(Entry{name, false, {1, 2, 3}, {}, {}});
        EXPECT_THROW(WriteCompoundFile(root), Failure) << name;
    }
    // OLE's own streams begin with a control character.
    Entry root;
    root.isStorage = true;
    root.children.push_back(Entry{"\x05SummaryInformation", false, {1, 2, 3}, {}, {}});
    root.children.push_back(Entry{"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", false, {4}, {}, {}});
    EXPECT_EQ(ReadCompoundFile(WriteCompoundFile(root), "ole.xls").children.size(), 2u);
}

// A name's length is counted in UTF-16 units and its forbidden characters are
// looked for wherever they stand, also beside characters beyond ASCII.
TEST(CompoundFile, NamesAreJudgedByTheirUtf16Units) {
    const std::string a31 = [] {
        std::string s;
        for (int i = 0; i < 31; ++i) s += "\xC3\xA4";  // 31 times "ä": 62 bytes, 31 units
        return s;
    }();
    const std::string clefs16 = [] {
        std::string s;
        for (int i = 0; i < 16; ++i) s += "\xF0\x9D\x84\x9E";  // U+1D11E: two units each
        return s;
    }();
    const struct {
        std::string name;
        std::string reason;  // "" for a name that is carried over
    } cases[] = {
        {a31, ""},
        {a31 + "x", "is longer than 31 characters"},
        {clefs16.substr(0, 60), ""},
        {clefs16, "is longer than 31 characters"},
        {"\xC3\xA4/\xC3\xA4", "holds a character compound files forbid"},
        {"\xE2\x82\xAC!", "holds a character compound files forbid"},
        {"\xC3\xA4\n", "holds a control character"},
        {"\x01\xC3\xA4", ""},
        {"\xC3\xA4\xC3", "is not text"},
        {"", "is empty"},
    };
    for (const auto& c : cases) EXPECT_EQ(ForbiddenNameReason(c.name), c.reason) << c.name;
}

// The index finds what Entry::Find finds: names without regard to case, beyond
// ASCII too, the first of two entries of one name, and entries added later.
TEST(CompoundFile, EntryIndexFindsAsEntryFindDoes) {
    Entry storage;
    storage.isStorage = true;
    for (const char* name : {"Module1", "\xC3\xA4rger", "dir", "MODULE1", "_VBA_PROJECT_CUR_LONG_NAME"})
        storage.children.push_back(Entry{name, false, {}, {}, {}});
    EntryIndex index(storage);
    storage.children.push_back(Entry{"module1", false, {}, {}, {}});
    index.Add("module1", 5);
    storage.children.push_back(Entry{"New", false, {}, {}, {}});
    index.Add("New", 6);
    for (const char* name : {"module1", "\xC3\x84RGER", "DIR", "_vba_project_cur_long_name", "NEW", "Dir2", "rger", ""}) {
        const Entry* found = storage.Find(name);
        const std::size_t expected = found ? static_cast<std::size_t>(found - storage.children.data()) : std::string::npos;
        EXPECT_EQ(index.Find(name), expected) << name;
    }
}

// Found by a long fuzz run: a name holding "/" and a line break was read, then
// lost on writing.
TEST(CompoundFile, FuzzFindingWithAForbiddenNameIsRefused) {
    EXPECT_THROW(ReadCompoundFile(ReadBytes(std::string(TOLVARIN_TEST_DATA) + "/fuzz-findings/cfb-name-with-slash.xls"), "x.xls"),
                 Failure);
}

// A file libgsf warned about while it was the reader (its header counts millions
// of sectors of the allocation table's list) is refused by our own reading, which
// names the damage; nothing reaches standard error.
TEST(CompoundFile, DamageALibraryWarnedAboutIsNamed) {
    const auto bytes = ReadBytes(std::string(TOLVARIN_TEST_DATA) + "/generated/libgsf-complains.xls");
    ASSERT_FALSE(bytes.empty());
    ::testing::internal::CaptureStderr();
    try {
        ReadCompoundFile(bytes, "complains.xls");
        ADD_FAILURE() << "was read";
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("\"complains.xls\" is damaged"), std::string::npos) << failure.what();
        EXPECT_NE(std::string(failure.what()).find("allocation table"), std::string::npos) << failure.what();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// libgsf writes a storage's entries as one chain of right siblings; a project of
// tens of thousands of modules then has a directory tree that deep, which a
// reader walking it by recursion overflows its stack on.
TEST(CompoundFile, AStorageOfManyEntriesReadsBack) {
    Entry root;
    root.isStorage = true;
    Entry storage;
    storage.name = "VBA";
    storage.isStorage = true;
    for (int i = 0; i < 60000; ++i) {
        Entry stream;
        stream.name = "Module" + std::to_string(i);
        stream.data.assign(static_cast<std::size_t>(1 + i % 100), static_cast<std::uint8_t>(i));
        storage.children.push_back(std::move(stream));
    }
    root.children.push_back(std::move(storage));
    const Entry again = ReadCompoundFile(WriteCompoundFile(root), "many.xls");
    ExpectSameTree(root, again, "many.xls");
}

// The sibling trees of a file written here, read straight from its directory:
// each must be a red-black tree (MS-CFB 2.6.4) with a black root, no red entry
// under a red one and as many black entries on every path. Returns each tree's
// height, or -1 for a tree that is none.
std::vector<int> SiblingTreeHeights(const std::vector<std::uint8_t>& file) {
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    const auto sector = [](std::uint32_t n) { return 512 * (static_cast<std::size_t>(n) + 1); };
    std::vector<std::uint32_t> fat;
    for (std::uint32_t i = 0; i < u32(0x2C); ++i)
        for (std::size_t k = 0; k < 128; ++k) fat.push_back(u32(sector(u32(0x4C + 4 * i)) + 4 * k));
    std::vector<std::size_t> entries;  // where each directory entry starts
    for (std::uint32_t n = u32(0x30); n != 0xFFFFFFFE; n = fat[n])
        for (std::size_t k = 0; k < 4; ++k) entries.push_back(sector(n) + 128 * k);
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    // The black entries on each path below n, or -1 when the paths disagree.
    std::function<int(std::uint32_t, bool, int&)> black = [&](std::uint32_t n, bool parentRed, int& height) -> int {
        if (n == kNone) return 0;
        const bool red = file[entries[n] + 0x43] == 0;
        if (red && parentRed) return -1;
        int leftHeight = 0, rightHeight = 0;
        const int left = black(u32(entries[n] + 0x44), red, leftHeight);
        const int right = black(u32(entries[n] + 0x48), red, rightHeight);
        height = 1 + std::max(leftHeight, rightHeight);
        if (left < 0 || left != right) return -1;
        return left + (red ? 0 : 1);
    };
    std::vector<int> heights;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const std::uint8_t type = file[entries[n] + 0x42];
        if (type != 1 && type != 5) continue;
        const std::uint32_t top = u32(entries[n] + 0x4C);
        int height = 0;
        const bool rootBlack = top == kNone || file[entries[top] + 0x43] == 1;
        heights.push_back(rootBlack && black(top, false, height) >= 0 ? height : -1);
    }
    return heights;
}

TEST(CompoundFile, EachStoragesEntriesAreWrittenAsABalancedRedBlackTree) {
    for (int count : {0, 1, 2, 3, 7, 8, 9, 63, 64, 65, 1000}) {
        Entry root;
        root.isStorage = true;
        Entry storage;
        storage.name = "Storage";
        storage.isStorage = true;
        for (int i = 0; i < count; ++i) {
            Entry stream;
            stream.name = std::string(1 + i % 3, 'S') + std::to_string(count - i);  // not in the tree's order
            stream.data.assign(static_cast<std::size_t>(i % 5 == 0 ? 5000 : 10), static_cast<std::uint8_t>(i));
            storage.children.push_back(std::move(stream));
        }
        root.children.push_back(std::move(storage));
        const std::vector<std::uint8_t> written = WriteCompoundFile(root);
        const std::vector<int> heights = SiblingTreeHeights(written);
        ASSERT_EQ(heights.size(), 2u) << count;
        EXPECT_EQ(heights[0], 1) << count;  // the root's one entry
        int balanced = 0;
        while ((1 << balanced) - 1 < count) ++balanced;
        EXPECT_EQ(heights[1], balanced) << count;
        ExpectSameTree(root, ReadCompoundFile(written, "tree.xls"), "tree.xls");
    }
}

// Past 109 sectors of allocation table (about 7 MB) their list goes on in sectors
// of its own; the independent check finds the file sound, and it reads back.
TEST(CompoundFile, ALargeFileListsItsTableInSectorsOfItsOwn) {
    Entry root;
    root.isStorage = true;
    for (int i = 0; i < 3; ++i) {
        Entry stream;
        stream.name = "Large" + std::to_string(i);
        stream.data.resize(3 << 20);
        for (std::size_t k = 0; k < stream.data.size(); ++k) stream.data[k] = static_cast<std::uint8_t>(k * 7 + i);
        root.children.push_back(std::move(stream));
    }
    const std::vector<std::uint8_t> written = WriteCompoundFile(root);
    ASSERT_GT(written[0x48], 0) << "no sectors of the table's list";
    EXPECT_EQ(testing::CheckCompoundFile(written), std::vector<std::string>{});
    ExpectSameTree(root, ReadCompoundFile(written, "large.xls"), "large.xls");
}

TEST(CompoundFile, RecognisesTheSignature) {
    EXPECT_TRUE(LooksLikeCompoundFile(ReadBytes(Fixture("with-vba-xls/SimpleMacro.xls"))));
    EXPECT_FALSE(LooksLikeCompoundFile(ReadBytes(Fixture("with-vba-ooxml/SimpleMacro.xlsm"))));
    EXPECT_FALSE(LooksLikeCompoundFile({}));
}

}  // namespace
}  // namespace tolvarin::excelfile::cfb
