// A run over real workbooks whose saves reach the disk in groups: a row is told as
// changed only once its workbook on the disk holds the macro, rows are told in list
// order, and a workbook that cannot be read changes nothing around it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "batch/BatchRun.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "support/LastModule.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

using testing::LastModuleCode;

namespace fs = std::filesystem;

const std::string kHello = "Sub Hello()\r\n    MsgBox \"hello\"\r\nEnd Sub";

TEST(RowSaves, ARowIsToldChangedOnlyOnceItsWorkbookIsOnTheDisk) {
    // More rows than one group holds, so groups commit during the run and at its end;
    // the rows right after the first name its workbook again (its save still waiting):
    // they are told after it, and it gets the macro once.
    constexpr int kRows = 150;
    constexpr int kUnreadableRow = 70;
    constexpr int kAgain = 3;
    std::string pattern = (fs::temp_directory_path() / "tolvarin-rows-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    auto engine = excelfile::MakeExcelFileFactory();
    testing::ScriptedForm f;
    f.form.Excel = engine.get();
    f.combo.AddItem("Hello");
    f.form.MacroCodes = {kHello};
    f.combo.SetListIndex(0);
    for (int row = 1; row <= kRows; ++row) {
        const bool again = row >= 2 && row <= 1 + kAgain;
        const fs::path path = folder / ("book" + std::to_string(again ? 1 : row) + ".xls");
        if (again) {
            f.list.Add(path.string());
            continue;
        }
        if (row == kUnreadableRow)
            std::ofstream(path) << "not a workbook";
        else
            fs::copy_file(std::string(TOLVARIN_TEST_DATA) + "/fixtures/no-vba/empty.xls", path);
        f.list.Add(path.string());
    }

    long long expectedRow = 1;
    auto outcome = RunBatch(f.form, [&](const RowOutcome& told) {
        EXPECT_EQ(told.row, expectedRow++);
        const bool again = told.row >= 2 && told.row <= 1 + kAgain;
        EXPECT_EQ(told.changed, told.row != kUnreadableRow && !again) << told.path;
        if (again) EXPECT_EQ(told.reason, "listed twice: changed once (row 1)");
        if (told.changed) EXPECT_EQ(LastModuleCode(told.path), kHello) << told.path;
    });
    EXPECT_EQ(expectedRow, kRows + 1);
    EXPECT_EQ(outcome.changed, kRows - 1 - kAgain);
    EXPECT_EQ(outcome.notChanged, 1);
    EXPECT_EQ(outcome.listedTwice, kAgain);
    auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
    auto components = excel->Workbooks()->Open((folder / "book1.xls").string())->VBProject()->VBComponents();
    EXPECT_EQ(components->Item(components->Count())->Name(), "Module1");
    excel->Quit();
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(".~tolvarin-", 0), 0u) << entry.path();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tolvarin
