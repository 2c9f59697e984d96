/*
 * Tests starting Excel, opening a workbook in a new instance, and telling templates by their
 * names, all against a ScriptedForm. Its scripted excel records each call it receives as a string,
 * counts quits, and can be told to fail creation or to fail opening one file. Its prompts record
 * each message box shown, and ended counts the requests to end the program. CheckExcelInstalled
 * either creates an instance quietly or shows one message and ends the program;
 * OpenWorkbookInNewExcel creates an instance and opens the path, as editable when IsTemplatePath
 * says the path is a template.
 */
#include <gtest/gtest.h>

#include "excel/ExcelInstances.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

using testing::ScriptedForm;

// failCreate makes the creation of an instance fail.
TEST(CheckExcelInstalled, WithoutExcelTellsTheUserOnceAndEndsTheProgram) {
    ScriptedForm f;
    f.excel.failCreate = true;
    CheckExcelInstalled(f.form);
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].text,
              "Error 842001. A normal instance of Excel could not be created.\r\n\r\n"
              "1. Please make sure Excel is installed on this computer.\r\n\r\n"
              "2. Please open Excel normally and make sure a blank spreadsheet opens immediately without any "
              "interrupting window (such as an Excel file recovery window).\r\n\r\n"
              "3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens normally "
              "without any interrupting messages.\r\n\r\n"
              "4. All versions of Excel are supported by this software except for the rare Excel Starter and "
              "Student editions.");
    EXPECT_EQ(f.prompts.shown[0].style, ui::vbOKOnly);
    EXPECT_EQ(f.prompts.shown[0].title, "Tolvarin");
    // Ends the program once after the one OK-only message.
    EXPECT_EQ(f.ended, 1);
}

TEST(CheckExcelInstalled, WithExcelLeavesNothingBehind) {
    ScriptedForm f;
    CheckExcelInstalled(f.form);
    EXPECT_TRUE(f.prompts.shown.empty());
    EXPECT_EQ(f.ended, 0);
    // The instance made for the check is neither quit nor used for anything else.
    EXPECT_EQ(f.excel.calls, std::vector<std::string>{"Create"});  // no Quit, no other call
}

TEST(CheckExcelInstalled, NoFactoryCountsAsNoExcel) {
    ScriptedForm f;
    // A null factory is treated exactly like one whose creation fails.
    f.form.Excel = nullptr;
    CheckExcelInstalled(f.form);
    EXPECT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.ended, 1);
}

// Templates open with Editable:=True whatever the case of their extension; other workbooks, and a
// name such as "abc", open plainly.
TEST(OpenWorkbookInNewExcel, TemplatesOfEveryKindAndCaseOpenEditable) {
    struct Case {
        std::string path;
        std::string open;
    };
    const Case cases[] = {
        {"/d/Report.xlt", "Open /d/Report.xlt Editable:=True"},
        {"/d/Report.XLT", "Open /d/Report.XLT Editable:=True"},
        {"/d/Report.xltx", "Open /d/Report.xltx Editable:=True"},
        {"/d/Report.XlTm", "Open /d/Report.XlTm Editable:=True"},
        {"/d/Report.xls", "Open /d/Report.xls"},
        {"/d/Report.xlsm", "Open /d/Report.xlsm"},
        {"/d/Report.xlsx", "Open /d/Report.xlsx"},
        {"abc", "Open abc"},
    };
    for (const auto& c : cases) {
        ScriptedForm f;
        // The file must exist in the scripted excel for Open to succeed.
        f.excel.files[c.path] = {};
        auto application = OpenWorkbookInNewExcel(f.form, c.path);
        ASSERT_TRUE(application);
        EXPECT_EQ(f.excel.calls, (std::vector<std::string>{"Create", c.open})) << c.path;
        EXPECT_EQ(application->Workbooks()->Count(), 1);
        EXPECT_EQ(application->Workbooks()->Item(1)->FullName(), c.path);
    }
}

// A path under three characters throws Failure after Create but before any Open, and the instance
// is not quit.
TEST(OpenWorkbookInNewExcel, PathsShorterThanThreeCharactersFailBeforeOpening) {
    for (std::string path : {"", "a", "ab"}) {
        ScriptedForm f;
        f.excel.files[path] = {};
        EXPECT_THROW(OpenWorkbookInNewExcel(f.form, path), Failure) << path;
        EXPECT_EQ(f.excel.calls, std::vector<std::string>{"Create"}) << path;
        EXPECT_EQ(f.excel.quits, 0);
    }
}

// The engine's open failure reaches the caller as a Failure with its text unchanged, and so does a
// failed creation.
TEST(OpenWorkbookInNewExcel, FailuresReachTheCaller) {
    ScriptedForm f;
    f.excel.files["/d/broken.xls"].openFailure = "'/d/broken.xls' is damaged";
    try {
        OpenWorkbookInNewExcel(f.form, "/d/broken.xls");
        FAIL();
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), "'/d/broken.xls' is damaged");
    }
    f.excel.failCreate = true;
    EXPECT_THROW(OpenWorkbookInNewExcel(f.form, "/d/broken.xls"), Failure);
}

// A name ending in xlt, xltx or xltm in any case, with or without a dot before it, is a template;
// other endings are not, and a name of two characters throws.
TEST(IsTemplatePath, TheNamesLastLettersDecideInAnyCase) {
    const struct {
        const char* path;
        bool isTemplate;
    } cases[] = {
        {"/w/a.xlt", true},   {"/w/A.XLTX", true},  {"/w/b.Xltm", true},  {"/w/bookxlt", true},
        {"/w/a.xls", false},  {"/w/a.xlsx", false}, {"/w/a.xlsm", false}, {"/w/a.xla", false},
        {"/w/a.xlam", false}, {"/w/a.xlsb", false}, {"xlt", true},        {"/w/a.xlt.bak", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTemplatePath(c.path), c.isTemplate) << c.path;
    EXPECT_THROW(IsTemplatePath("xl"), Failure);
}

}  // namespace
}  // namespace tolvarin
