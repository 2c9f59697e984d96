// An independent reader's view: LibreOffice opens a workbook whose Workbook
// stream we linked and shows the same cells, sheet by sheet, as in the original.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "platform/excelfile/biff/WorkbookStream.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "StreamHelpers.h"

namespace tolvarin::excelfile::biff {
namespace {

namespace fs = std::filesystem;

bool HaveLibreOffice() { return std::system("command -v soffice > /dev/null 2>&1") == 0; }

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every sheet of every workbook in `folder` as CSV, by output file name.
std::map<std::string, std::string> SheetsAsCsv(const fs::path& work, const std::string& folder) {
    // Each input folder gets its own output folder, such as original-csv, so the two conversions
    // never mix their files.
    const fs::path out = work / (folder + "-csv");
    fs::create_directories(out);
    // Sheet -1 writes one file per sheet, named after the workbook and the sheet.
    std::string command = "cd '" + (work / folder).string() + "' && timeout 300 soffice -env:UserInstallation=file://" +
                          (work / "profile").string() +
                          " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,"
                          "false,false,-1' --outdir '" + out.string() + "' * > /dev/null 2>&1";
    // A nonzero exit, including one from the 300-second timeout, fails the test, but the folder is
    // still read.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::map<std::string, std::string> sheets;
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::vector<std::uint8_t> bytes = testing::ReadFileBytes(entry.path());
        // Keying by file name lets the same sheet from the original and linked runs be matched
        // later.
        sheets[entry.path().filename().string()] = std::string(bytes.begin(), bytes.end());
    }
    return sheets;
}

TEST(LibreOfficeReadsLinked, SameCellsInEverySheet) {
    if (!HaveLibreOffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    // The process id keeps concurrent runs apart, and remove_all clears anything left over from an
    // earlier run with the same id.
    const fs::path work = fs::temp_directory_path() / ("tolvarin-biff-lo-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "original");
    fs::create_directories(work / "linked");

    std::size_t sheetCount = 0;
    for (const std::string file : {"no-vba/LONumbers.xls", "no-vba/A4X_gnumeric.xls", "no-vba/Test_LotsOfSheets.xls",
                                   "no-vba/testEXCEL-charts.xls", "no-vba/testEXCEL_template.xlt"}) {
        cfb::Entry tree = testing::ReadTree(file);
        cfb::Entry* workbook = tree.Find("Workbook");
        ASSERT_NE(workbook, nullptr);
        const WorkbookInfo info = ReadWorkbookGlobals(workbook->data);
        std::vector<std::string> codeNames;
        // One code name per sheet in the globals, so three sheets give Sheet1, Sheet2 and Sheet3.
        for (std::size_t i = 0; i < info.sheets.size(); ++i) codeNames.push_back("Sheet" + std::to_string(i + 1));
        sheetCount += info.sheets.size();
        // Only this stream's bytes change, and every other entry of the tree is written back as
        // read.
        workbook->data = LinkVbaProject(workbook->data, "ThisWorkbook", codeNames);
        const std::string name = fs::path(file).filename().string();
        fs::copy_file(testing::Fixture(file), work / "original" / name);
        WriteBytes(work / "linked" / name, cfb::WriteCompoundFile(tree));
    }

    const auto original = SheetsAsCsv(work, "original");
    const auto linked = SheetsAsCsv(work, "linked");
    // Chart sheets give no CSV; every other sheet does.
    EXPECT_GE(original.size(), sheetCount - 1);
    // Equal counts plus finding each original name below means both maps hold the same names.
    ASSERT_EQ(linked.size(), original.size());
    for (const auto& [name, text] : original) {
        ASSERT_TRUE(linked.count(name)) << name;
        EXPECT_EQ(linked.at(name), text) << name;
    }
    // This is reached only when no ASSERT above has ended the test.
    fs::remove_all(work);
}

}  // namespace
}  // namespace tolvarin::excelfile::biff
