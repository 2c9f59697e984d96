/*
 * Checks that EditCompoundFile rewrites a compound file to match an Entry tree. A tree that
 * matches the file gives back identical bytes, and streams removed from the tree leave no content
 * or spare sectors behind. The storage sibling links it writes form a valid red-black tree, even
 * when the input held only a chain. FileLinks reads and patches directory entry links straight in
 * a file's bytes, so a test can forge a chain-shaped directory and judge the result with
 * SiblingTree. Results are also read back with ReadCompoundFile or ReadCheckedLayout, and
 * CheckCompoundFile must report no problems.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/excelfile/CompoundFileCheck.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/cfb/Directory.h"
#include "platform/excelfile/cfb/SiblingTree.h"

namespace tolvarin::excelfile::cfb {
namespace {

// A missing fixture yields an empty vector rather than an error.
std::vector<std::uint8_t> ReadFixture(const std::string& relative) {
    std::ifstream in(std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Contains(const std::vector<std::uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// A tree that is what the file holds changes not one byte, whoever wrote the file.
TEST(CompoundFileEditor, AnEditThatChangesNothingKeepsEveryByte) {
    std::vector<std::vector<std::uint8_t>> files;
    for (const char* name : {"with-vba-xls/SimpleMacro.xls", "with-vba-xls/44891.xls", "no-vba/Test_LotsOfSheets.xls",
                             "vbaproject-bin/62624.bin", "no-vba/embedded-simple-2007.xla"})
        files.push_back(ReadFixture(name));
    // Besides files from other writers, a copy of SimpleMacro written by WriteCompoundFile with
    // version 4 is checked as well.
    files.push_back(WriteCompoundFile(ReadCompoundFile(files[0], "v4"), 4));
    for (const auto& file : files) {
        const Entry tree = ReadCompoundFile(file, "file");
        // The tree is read from the very bytes being edited, so nothing differs and the output
        // must equal the input byte for byte.
        EXPECT_TRUE(EditCompoundFile(FileBytes(file), tree, "file") == file);
    }
}

// Streams taken out leave neither their bytes nor their room behind: the sectors
// and mini sectors they had are zeroed, the free ones at the end cut off.
TEST(CompoundFileEditor, RemovedStreamsLeaveNoBytesAndNoRoom) {
    // Version 3 files use 512-byte sectors and version 4 files 4096-byte sectors, which sets the
    // allowance in the size check below.
    for (unsigned version : {3u, 4u}) {
        const Entry original = ReadCompoundFile(ReadFixture("with-vba-xls/SimpleMacro.xls"), "SimpleMacro.xls");
        const std::vector<std::uint8_t> plain = WriteCompoundFile(original, version);
        Entry secret = original;
        Entry* vba = secret.Find("_VBA_PROJECT_CUR")->Find("VBA");
        // Each line is 27 bytes, so Large holds 21600 bytes and Small 540. They sit on either side
        // of the format's 4096-byte mini stream cutoff, so one fills regular sectors and the other
        // mini sectors.
        for (const auto& [name, repeat] : {std::pair{"Large", 800}, std::pair{"Small", 20}}) {
            Entry stream;
            stream.name = name;
            for (int i = 0; i < repeat; ++i) {
                const std::string line = std::string("Private ") + name + " secret line\r\n";
                stream.data.insert(stream.data.end(), line.begin(), line.end());
            }
            vba->children.push_back(std::move(stream));
        }
        const std::vector<std::uint8_t> withSecret = EditCompoundFile(FileBytes(plain), secret, "secret");
        // Both texts must be present here, so their absence later shows removal rather than a
        // failed write.
        ASSERT_TRUE(Contains(withSecret, "Private Large secret line"));
        ASSERT_TRUE(Contains(withSecret, "Private Small secret line"));

        const std::vector<std::uint8_t> without = EditCompoundFile(FileBytes(withSecret), original, "secret");
        // CheckCompoundFile returns the problems it finds; an empty list means none.
        EXPECT_EQ(testing::CheckCompoundFile(without), std::vector<std::string>{}) << version;
        EXPECT_FALSE(Contains(without, "secret line")) << version;
        // Only a sector the directory grew by may stay.
        EXPECT_LE(without.size(), plain.size() + (version == 4 ? 4096 : 512)) << version;
        // The file must shrink by more than 20800 bytes, which is below Large's own 21600.
        EXPECT_LT(without.size() + 800 * 26, withSecret.size()) << version;
        const Entry back = ReadCompoundFile(without, "secret");
        // vba still points into secret, whose VBA storage keeps both added streams, hence the
        // minus two.
        EXPECT_EQ(back.Find("_VBA_PROJECT_CUR")->Find("VBA")->children.size(), vba->children.size() - 2);
    }
}

// The links of a file's directory, read from its bytes, for the tree's own check.
class FileLinks : public SiblingLinks {
public:
    // Holds references, so the vector and layout must outlive this object, and every Put writes
    // straight into the test's vector.
    FileLinks(std::vector<std::uint8_t>& file, const CompoundLayout& layout) : file_(file), layout_(layout) {}
    std::size_t At(std::uint32_t e) const {
        // Assumes 512-byte sectors holding four 128-byte entries, with sector 0 starting after the
        // 512-byte header. Entry 5 in directory sector 3 lies at (3 + 1) * 512 + 128 = 2176.
        return (layout_.directorySectors[e / 4] + 1) * 512 + (e % 4) * 128;
    }
    std::uint32_t U32(std::size_t at) const {
        return file_[at] | file_[at + 1] << 8 | file_[at + 2] << 16 | static_cast<std::uint32_t>(file_[at + 3]) << 24;
    }
    void Put(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    // In a directory entry, the left sibling sits at 0x44, the right at 0x48 and the child at
    // 0x4C. The colour byte at 0x43 is 0 for red and 1 for black.
    std::uint32_t Left(std::uint32_t e) const override { return U32(At(e) + 0x44); }
    std::uint32_t Right(std::uint32_t e) const override { return U32(At(e) + 0x48); }
    bool IsRed(std::uint32_t e) const override { return file_[At(e) + 0x43] == 0; }
    void SetLeft(std::uint32_t e, std::uint32_t to) override { Put(At(e) + 0x44, to); }
    void SetRight(std::uint32_t e, std::uint32_t to) override { Put(At(e) + 0x48, to); }
    void SetRed(std::uint32_t e, bool red) override { file_[At(e) + 0x43] = red ? 0 : 1; }
    // Plain string order of the names as read, returning -1, 0 or 1.
    int Compare(std::uint32_t a, std::uint32_t b) const override {
        return layout_.entries[a].name < layout_.entries[b].name ? -1 : layout_.entries[a].name > layout_.entries[b].name;
    }

private:
    std::vector<std::uint8_t>& file_;
    const CompoundLayout& layout_;
};

// A storage whose entries some writer linked as one chain of black right
// siblings (no red-black tree) gets a tree built anew when it gains an entry;
// a storage with a red-black tree keeps it one as entries come and go.
TEST(CompoundFileEditor, StoragesKeepOrGetRedBlackTrees) {
    // Storage S under the root holds five 10-byte streams, A to E, each filled with its own
    // letter.
    Entry root;
    root.isStorage = true;
    Entry storage;
    storage.name = "S";
    storage.isStorage = true;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        Entry stream;
        stream.name = name;
        stream.data.assign(10, static_cast<std::uint8_t>(name[0]));
        storage.children.push_back(std::move(stream));
    }
    root.children.push_back(storage);
    std::vector<std::uint8_t> file = WriteCompoundFile(root);
    CompoundLayout layout = ReadCheckedLayout(FileBytes(file), "chain");
    FileLinks links(file, layout);
    // S is the root entry's first child.
    const std::uint32_t s = layout.entries[0].children[0];
    const std::vector<std::uint32_t> children = layout.entries[s].children;  // A to E, in that order
    ASSERT_EQ(children.size(), 5u);
    // S's child link is pointed at A. Then each entry loses its left link and points right to the
    // next, all black: five black nodes in a right chain. Their black heights differ, so it is not
    // a red-black tree, though still a readable file.
    links.Put(links.At(s) + 0x4C, children[0]);
    for (std::size_t i = 0; i < children.size(); ++i) {
        links.SetLeft(children[i], 0xFFFFFFFF);
        links.SetRight(children[i], i + 1 < children.size() ? children[i + 1] : 0xFFFFFFFF);
        links.SetRed(children[i], false);
    }
    ASSERT_FALSE(SiblingTree(links, children[0]).IsValid());
    // The chain is a fault of tree shape only; the file itself must still pass the check.
    ASSERT_EQ(testing::CheckCompoundFile(file), std::vector<std::string>{});

    Entry grown = root;
    Entry added;
    added.name = "F";
    added.data.assign(10, 'F');
    grown.children[0].children.push_back(added);
    // Adding F forces the storage's links to be rebuilt from the forged chain.
    std::vector<std::uint8_t> rebuilt = EditCompoundFile(FileBytes(file), grown, "chain");
    EXPECT_EQ(testing::CheckCompoundFile(rebuilt), std::vector<std::string>{});
    CompoundLayout after = ReadCheckedLayout(FileBytes(rebuilt), "chain");
    FileLinks afterLinks(rebuilt, after);
    // Reads S's child link from the new bytes, assuming S keeps entry number s in the edited file.
    EXPECT_TRUE(SiblingTree(afterLinks, afterLinks.U32(afterLinks.At(s) + 0x4C)).IsValid());

    // Now a red-black tree: entries removed and added keep it one.
    Entry shrunk = grown;
    auto& entries = shrunk.children[0].children;
    // Leaves A, D, E and F; G is then added with no data, making five entries.
    entries.erase(entries.begin() + 1, entries.begin() + 3);  // B and C
    Entry g;
    g.name = "G";
    entries.push_back(g);
    std::vector<std::uint8_t> edited = EditCompoundFile(FileBytes(rebuilt), shrunk, "chain");
    EXPECT_EQ(testing::CheckCompoundFile(edited), std::vector<std::string>{});
    CompoundLayout last = ReadCheckedLayout(FileBytes(edited), "chain");
    FileLinks lastLinks(edited, last);
    EXPECT_TRUE(SiblingTree(lastLinks, lastLinks.U32(lastLinks.At(s) + 0x4C)).IsValid());
    EXPECT_EQ(last.entries[s].children.size(), 5u);
}

}  // namespace
}  // namespace tolvarin::excelfile::cfb
