// Macro-enabled copies of workbooks whose format cannot hold macros: the copy
// beside the original, the original never written, a taken name never replaced.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "EngineTestSupport.h"
#include "PackageTestSupport.h"
#include "SaveTestSupport.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/excelfile/SafeSave.h"
#include "platform/excelfile/ooxml/PackageParts.h"

namespace tolvarin::excelfile {
namespace {

using testing::kMacro;
using testing::ReadBytes;
using testing::TempFolder;

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Opens the workbook, adds the macro as a new module and saves it as a
// macro-enabled copy (only checked with checkOnly). Returns the copy's path.
std::string SaveMacroCopy(const std::string& path, bool checkOnly = false) {
    auto excel = MakeExcelFileFactory()->CreateApplication();
    auto book = excel->Workbooks()->Open(path);
    book->VBProject()->VBComponents()->Add(vbext_ct_StdModule)->CodeModule()->AddFromString(kMacro);
    const std::string copy = book->SaveAsMacroEnabledCopy();
    if (checkOnly)
        book->CheckSave();
    else
        book->Save();
    excel->Quit();
    return copy;
}

std::string FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "";
}

struct CopyCase {
    const char* fixture;  // from the fixtures folder
    const char* copyName;
    int copyFormat;
    const std::string& copyType;
};

TEST(EngineCopy, AWorkbookWithoutMacrosIsSavedAsAMacroEnabledCopyBesideIt) {
    const std::vector<CopyCase> cases = {
        {"no-vba/55640.xlsx", "55640.xlsm", xlOpenXMLWorkbookMacroEnabled, ooxml::kMacroEnabledWorkbookType},
        {"no-vba/Test_LotsOfSheets.xlsx", "Test_LotsOfSheets.xlsm", xlOpenXMLWorkbookMacroEnabled,
         ooxml::kMacroEnabledWorkbookType},
        {"../generated/55640.xltx", "55640.xltm", xlOpenXMLTemplateMacroEnabled, ooxml::kMacroEnabledTemplateType},
    };
    // What a new project ties in: the rest of the package is the original's, byte for byte.
    const std::set<std::string> tiedIn = {"[Content_Types].xml", "xl/_rels/workbook.xml.rels", "xl/workbook.xml"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempFolder folder;
        const std::string path = folder.Copy(c.fixture);
        const auto original = ReadBytes(path);
        const auto componentsBefore = testing::Read(path);

        const std::string copy = SaveMacroCopy(path);
        EXPECT_EQ(copy, folder.Path() + "/" + c.copyName);
        EXPECT_EQ(ReadBytes(path), original);
        EXPECT_EQ(folder.Names().size(), 2u);

        const auto before = testing::Entries(path);
        const auto after = testing::Entries(copy);
        for (const auto& [name, bytes] : before) {
            if (tiedIn.count(name) || name.rfind("xl/worksheets/", 0) == 0) continue;
            ASSERT_TRUE(after.count(name)) << name;
            EXPECT_EQ(after.at(name), bytes) << name;
        }
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(before.count(name) || name == "xl/vbaProject.bin") << name << " was added";
        ASSERT_TRUE(after.count("xl/vbaProject.bin"));

        const std::string types = Text(after.at("[Content_Types].xml"));
        EXPECT_EQ(ooxml::ContentTypeOf(types, "xl/workbook.xml"), c.copyType);
        EXPECT_EQ(ooxml::ContentTypeOf(types, "xl/vbaProject.bin"), ooxml::kVbaProjectContentType);
        // The type is changed where it stood: the rest of the part is as it was.
        const std::string typesBefore = Text(before.at("[Content_Types].xml"));
        EXPECT_EQ(types.substr(0, types.find("xl/workbook.xml")), typesBefore.substr(0, typesBefore.find("xl/workbook.xml")));
        bool related = false;
        for (const auto& relationship : ooxml::ReadRelationships(Text(after.at("xl/_rels/workbook.xml.rels"))))
            related = related || (relationship.type == ooxml::reltype::kVbaProject && relationship.target == "vbaProject.bin");
        EXPECT_TRUE(related);
        EXPECT_EQ(ooxml::ReadWorkbookPart(Text(after.at("xl/workbook.xml"))).codeName, "ThisWorkbook");

        // Our reader finds the documents of before and the new module in the copy.
        const auto components = testing::Read(copy);
        ASSERT_EQ(components.size(), componentsBefore.size() + 1);
        for (std::size_t i = 0; i < componentsBefore.size(); ++i) EXPECT_EQ(components[i].name, componentsBefore[i].name);
        EXPECT_EQ(components.back().name, "Module1");
        EXPECT_EQ(components.back().type, vbext_ct_StdModule);
        EXPECT_EQ(components.back().code, kMacro);
        auto excel = MakeExcelFileFactory()->CreateApplication();
        EXPECT_EQ(excel->Workbooks()->Open(copy)->FileFormat(), c.copyFormat);
        excel->Quit();
    }
}

// A long sheet gets its code name in its first bytes: the copy keeps the rest of its
// compressed bytes as they are, and every entry it does not change as stored.
TEST(EngineCopy, ALongSheetKeepsItsCompressedBytesBeyondItsCodeName) {
    TempFolder folder;
    const std::string sheetPart = "xl/worksheets/sheet1.xml";
    const std::string sheet = testing::GeneratedSheet(4u << 20);
    const auto original = testing::WithParts(ReadBytes(testing::FixturePath("no-vba/55640.xlsx")), {{sheetPart, sheet}});
    const std::string path = folder.Path() + "/long.xlsx";
    testing::WriteBytes(path, original);
    const std::string copy = SaveMacroCopy(path);

    auto before = testing::StoredEntries(original);
    auto after = testing::StoredEntries(ReadBytes(copy));
    const auto& oldSheet = before.at(sheetPart).compressed;
    const auto& newSheet = after.at(sheetPart).compressed;
    std::size_t kept = 0;
    while (kept < std::min(oldSheet.size(), newSheet.size()) &&
           oldSheet[oldSheet.size() - 1 - kept] == newSheet[newSheet.size() - 1 - kept])
        ++kept;
    // All but the blocks up to the first boundary that can be kept: half of them can.
    EXPECT_GT(kept, oldSheet.size() / 2) << "of " << oldSheet.size() << " compressed bytes";

    const std::string made = Text(testing::Entries(copy).at(sheetPart));
    const std::string codeName = ooxml::SheetCodeName(made);
    EXPECT_FALSE(codeName.empty());
    const std::size_t rootEnd = sheet.find('>', sheet.find("<worksheet")) + 1;
    EXPECT_TRUE(made == sheet.substr(0, rootEnd) + "<sheetPr codeName=\"" + codeName + "\"/>" + sheet.substr(rootEnd));

    for (const char* untouched : {"_rels/.rels", "xl/styles.xml", "docProps/app.xml", "docProps/core.xml"})
        EXPECT_TRUE(after.at(untouched) == before.at(untouched)) << untouched;
}

TEST(EngineCopy, AnExistingCopyIsNeverOverwritten) {
    TempFolder folder;
    const std::string path = folder.Copy("no-vba/55640.xlsx");
    const auto original = ReadBytes(path);
    const std::string taken = folder.Path() + "/55640.xlsm";
    testing::WriteBytes(taken, {'m', 'i', 'n', 'e'});

    for (bool checkOnly : {true, false}) {
        SCOPED_TRACE(checkOnly ? "check" : "save");
        const std::string why = FailureOf([&] { SaveMacroCopy(path, checkOnly); });
        EXPECT_NE(why.find("\"" + taken + "\" already exists"), std::string::npos) << why;
        EXPECT_EQ(Text(ReadBytes(taken)), "mine");
        EXPECT_EQ(ReadBytes(path), original);
        EXPECT_EQ(folder.Names().size(), 2u);
    }

    // A link under the name, even one leading nowhere, is a taken name too.
    std::filesystem::remove(taken);
    std::filesystem::create_symlink(folder.Path() + "/nowhere.xlsm", taken);
    EXPECT_NE(FailureOf([&] { SaveMacroCopy(path); }).find("already exists"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/nowhere.xlsm"));
    EXPECT_EQ(ReadBytes(path), original);
}

// The name is taken between the first look and the copy's naming: the file that
// appeared is kept, and nothing of the copy is left behind.
TEST(EngineCopy, ACopyNameTakenDuringTheSaveIsNotReplaced) {
    TempFolder folder;
    const std::string path = folder.Copy("no-vba/55640.xlsx");
    const auto original = ReadBytes(path);
    const std::string taken = folder.Path() + "/55640.xlsm";
    SetSaveFaultForTesting([&](SaveMoment moment, int) {
        if (moment == SaveMoment::kBeforeReplace) testing::WriteBytes(taken, {'l', 'a', 't', 'e'});
    });
    const std::string why = FailureOf([&] { SaveMacroCopy(path); });
    SetSaveFaultForTesting(nullptr);
    EXPECT_NE(why.find("\"" + taken + "\" already exists"), std::string::npos) << why;
    EXPECT_EQ(Text(ReadBytes(taken)), "late");
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(folder.Names().size(), 2u);
}

TEST(EngineCopy, AReadOnlyOriginalStillGivesAWritableCopy) {
    TempFolder folder;
    const std::string path = folder.Copy("no-vba/55640.xlsx");
    ::chmod(path.c_str(), 0444);
    const auto original = ReadBytes(path);
    const std::string copy = SaveMacroCopy(path);
    struct stat info {};
    ASSERT_EQ(::stat(copy.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(testing::Read(copy).back().code, kMacro);
}

// Before anything is written, and in the dry run's check too, a folder on a file
// system mounted read-only is named as the reason, not the user's rights.
TEST(EngineCopy, NoCopyIsMadeInAFolderOfAReadOnlyFileSystemAndTheMessageSaysWhy) {
    TempFolder folder;
    if (::mount("tmpfs", folder.Path().c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no file system can be mounted here (" << std::strerror(errno) << "); run as root to see this";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{folder.Path()};
    const std::string path = folder.Copy("no-vba/55640.xlsx");
    const auto original = ReadBytes(path);
    ASSERT_EQ(::mount(nullptr, folder.Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    for (bool checkOnly : {true, false}) {
        SCOPED_TRACE(checkOnly ? "check" : "save");
        const std::string why = FailureOf([&] { SaveMacroCopy(path, checkOnly); });
        EXPECT_NE(why.find("\"" + path + "\" could not be saved: the file system of its folder is mounted read-only"),
                  std::string::npos)
            << why;
    }
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"55640.xlsx"});
}

// A link's name is no place for a copy: it goes beside the workbook the link leads to.
TEST(EngineCopy, ACopyOfALinkedWorkbookGoesBesideTheWorkbookItself) {
    TempFolder folder;
    std::filesystem::create_directory(folder.Path() + "/real");
    const std::string real = folder.Copy("no-vba/55640.xlsx", "real/Book.XLSX");
    const std::string link = folder.Path() + "/link.xlsx";
    std::filesystem::create_symlink(real, link);
    EXPECT_EQ(SaveMacroCopy(link), folder.Path() + "/real/Book.xlsm");
    EXPECT_EQ(testing::Read(folder.Path() + "/real/Book.xlsm").back().code, kMacro);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/link.xlsm"));
}

TEST(EngineCopy, OnlyWorkbooksThatCannotHoldMacrosAreCopied) {
    TempFolder folder;
    // A macro-enabled package under an .xlsx name can hold macros: it is saved in place.
    for (const char* fixture : {"with-vba-ooxml/stress002.xlsx", "no-vba/empty.xltm", "no-vba/empty.xls"}) {
        SCOPED_TRACE(fixture);
        const std::string path = folder.Copy(fixture);
        auto excel = MakeExcelFileFactory()->CreateApplication();
        auto book = excel->Workbooks()->Open(path);
        EXPECT_TRUE(CanHoldMacros(book->FileFormat()));
        EXPECT_NE(FailureOf([&] { book->SaveAsMacroEnabledCopy(); }).find(path), std::string::npos);
        excel->Quit();
    }
}

TEST(EngineCopy, ACheckedCopyWritesNothing) {
    TempFolder folder;
    const std::string path = folder.Copy("../generated/55640.xltx");
    const auto original = ReadBytes(path);
    EXPECT_EQ(SaveMacroCopy(path, true), folder.Path() + "/55640.xltm");
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"55640.xltx"});
}

}  // namespace
}  // namespace tolvarin::excelfile
