#include "platform/excelfile/cfb/CompoundFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Failure.h"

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
    std::FILE* file = std::fopen(path.c_str(), "wb");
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
            EXPECT_NE(std::string(failure.what()).find(c.file), std::string::npos) << failure.what();
            EXPECT_NE(std::string(failure.what()).find("damaged"), std::string::npos) << failure.what();
        }
    }
}

TEST(CompoundFile, RecognisesTheSignature) {
    EXPECT_TRUE(LooksLikeCompoundFile(ReadBytes(Fixture("with-vba-xls/SimpleMacro.xls"))));
    EXPECT_FALSE(LooksLikeCompoundFile(ReadBytes(Fixture("with-vba-ooxml/SimpleMacro.xlsm"))));
    EXPECT_FALSE(LooksLikeCompoundFile({}));
}

}  // namespace
}  // namespace tolvarin::excelfile::cfb
