#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/excelfile/CompoundFileCheck.h"
#include "platform/excelfile/cfb/CompoundFile.h"

namespace tolvarin::excelfile::cfb {
namespace {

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
    files.push_back(WriteCompoundFile(ReadCompoundFile(files[0], "v4"), 4));
    for (const auto& file : files) {
        const Entry tree = ReadCompoundFile(file, "file");
        EXPECT_TRUE(EditCompoundFile(FileBytes(file), tree, "file") == file);
    }
}

// Streams taken out leave neither their bytes nor their room behind: the sectors
// and mini sectors they had are zeroed, the free ones at the end cut off.
TEST(CompoundFileEditor, RemovedStreamsLeaveNoBytesAndNoRoom) {
    for (unsigned version : {3u, 4u}) {
        const Entry original = ReadCompoundFile(ReadFixture("with-vba-xls/SimpleMacro.xls"), "SimpleMacro.xls");
        const std::vector<std::uint8_t> plain = WriteCompoundFile(original, version);
        Entry secret = original;
        Entry* vba = secret.Find("_VBA_PROJECT_CUR")->Find("VBA");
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
        ASSERT_TRUE(Contains(withSecret, "Private Large secret line"));
        ASSERT_TRUE(Contains(withSecret, "Private Small secret line"));

        const std::vector<std::uint8_t> without = EditCompoundFile(FileBytes(withSecret), original, "secret");
        EXPECT_EQ(testing::CheckCompoundFile(without), std::vector<std::string>{}) << version;
        EXPECT_FALSE(Contains(without, "secret line")) << version;
        // Only a sector the directory grew by may stay.
        EXPECT_LE(without.size(), plain.size() + (version == 4 ? 4096 : 512)) << version;
        EXPECT_LT(without.size() + 800 * 26, withSecret.size()) << version;
        const Entry back = ReadCompoundFile(without, "secret");
        EXPECT_EQ(back.Find("_VBA_PROJECT_CUR")->Find("VBA")->children.size(), vba->children.size() - 2);
    }
}

}  // namespace
}  // namespace tolvarin::excelfile::cfb
