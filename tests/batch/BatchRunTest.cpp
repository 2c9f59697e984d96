#include <gtest/gtest.h>

#include "batch/BatchRun.h"
#include "batch/MacroTransfer.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

using testing::ScriptedForm;
using excelfile::vbext_ct_Document;
using excelfile::vbext_ct_StdModule;

const std::string kHello = "Sub Hello()\r\n    MsgBox \"hello\"\r\nEnd Sub";
const std::string kBye = "Function Bye()\r\nEnd Function";

// A loaded macro list (entry 1 selected) and three workbooks in the file list.
void Prepare(ScriptedForm& f, const std::vector<std::string>& paths = {"/w/a.xls", "/w/b.xlsm", "/w/c.xlt"}) {
    f.combo.AddItem("Hello");
    f.combo.AddItem("Bye");
    f.form.MacroCodes = {kHello, kBye};
    f.combo.SetListIndex(1);
    for (const auto& path : paths) {
        f.excel.files[path].components = {{"ThisWorkbook", vbext_ct_Document, {}}, {"Sheet1", vbext_ct_Document, {}}};
        f.list.Add(path);
    }
}

std::vector<std::string> Modules(const ScriptedForm& f, const std::string& path) {
    std::vector<std::string> names = f.excel.ComponentNames(path);
    names.erase(names.begin(), names.begin() + 2);  // the document modules
    return names;
}

TEST(StartButton, AnEmptyListIsReportedBeforeAnythingElseIsLookedAt) {
    ScriptedForm f;
    f.shell.spreadsheetRunning = true;
    PushButton7_Click(f.form);
    EXPECT_EQ(f.Seen(), std::vector<std::string>{"You forgot to add Excel file(s)"});
    EXPECT_EQ(f.prompts.shown[0].style, ui::vbOKOnly);
    EXPECT_EQ(f.shell.lookups, 0);
    EXPECT_TRUE(f.excel.calls.empty());
}

TEST(StartButton, AnEmptyMacroListIsReportedAndTheFocusGoesToIt) {
    ScriptedForm f;
    f.list.Add("/w/a.xls");
    f.shell.spreadsheetRunning = true;
    PushButton7_Click(f.form);
    EXPECT_EQ(f.Seen(), std::vector<std::string>{"No macro to apply."});
    EXPECT_TRUE(f.combo.Focused());
    EXPECT_EQ(f.shell.lookups, 0);
    EXPECT_TRUE(f.excel.calls.empty());
}

TEST(StartButton, AddsTheSelectedMacroToEveryWorkbookInListOrder) {
    ScriptedForm f;
    Prepare(f);
    std::vector<int> pointerAfterRow;
    auto outcome = RunBatch(f.form, [&](long long, const std::string&, bool changed) {
        EXPECT_TRUE(changed);
        pointerAfterRow.push_back(f.pointer.MousePointer());
    });

    EXPECT_EQ(f.Seen(), std::vector<std::string>{"Done."});
    EXPECT_EQ(outcome.changed, 3);
    EXPECT_EQ(outcome.notChanged, 0);
    EXPECT_EQ(pointerAfterRow, (std::vector<int>{0, 0, 0}));
    for (const char* path : {"/w/a.xls", "/w/b.xlsm", "/w/c.xlt"}) {
        EXPECT_EQ(Modules(f, path), std::vector<std::string>{"Module1"}) << path;
        EXPECT_EQ(f.excel.ModuleCode(path, "Module1"), kBye) << path;
        EXPECT_EQ(f.excel.files[path].saves, 1) << path;
    }
    // One instance per row, saved and quit, never closed; templates opened editable.
    EXPECT_EQ(f.excel.calls, (std::vector<std::string>{"Create", "Open /w/a.xls", "Save /w/a.xls", "Quit",  //
                                                       "Create", "Open /w/b.xlsm", "Save /w/b.xlsm", "Quit",  //
                                                       "Create", "Open /w/c.xlt Editable:=True", "Save /w/c.xlt",
                                                       "Quit"}));
}

TEST(StartButton, ARunningSpreadsheetProgramAsksFirstAndNoStopsSilently) {
    for (int answer : {ui::vbNo, ui::vbYes}) {
        ScriptedForm f;
        Prepare(f);
        f.shell.spreadsheetRunning = true;
        f.prompts.msgBoxAnswers = {answer};
        PushButton7_Click(f.form);
        ASSERT_FALSE(f.prompts.shown.empty());
        EXPECT_EQ(f.prompts.shown[0].text,
                  "Excel may be open. It is recommended that you close Excel first.\r"
                  "Use Ctrl+Alt+Del > Task Manager > EXCEL.EXE if necessary.\r\n\r\n"
                  "Would you like to proceed anyway?");
        EXPECT_EQ(f.prompts.shown[0].style, ui::vbYesNo);
        if (answer == ui::vbNo) {
            EXPECT_EQ(f.prompts.shown.size(), 1u);
            EXPECT_TRUE(f.excel.calls.empty());
        } else {
            EXPECT_EQ(f.Seen().back(), "Done.");
            EXPECT_EQ(f.excel.files["/w/c.xlt"].saves, 1);
        }
    }
}

TEST(StartButton, NoQuestionWhenNothingRunsOrTheLookupFails) {
    for (bool lookupFails : {false, true}) {
        ScriptedForm f;
        Prepare(f);
        f.shell.lookupFails = lookupFails;
        PushButton7_Click(f.form);
        EXPECT_EQ(f.Seen(), std::vector<std::string>{"Done."});
        EXPECT_EQ(f.shell.lookups, 1);
    }
}

TEST(StartButton, AnUnreadableWorkbookInTheMiddleIsReportedAndTheRunGoesOn) {
    ScriptedForm f;
    Prepare(f);
    f.excel.files["/w/b.xlsm"].openFailure = "'/w/b.xlsm' is not a workbook";
    std::vector<bool> changed;
    RunBatch(f.form, [&](long long, const std::string&, bool rowChanged) { changed.push_back(rowChanged); });

    EXPECT_EQ(f.Seen(), (std::vector<std::string>{
                            "report Form1.PushButton7_Click 112",
                            "report Form1.PushButton7_Click 116",
                            "report ExcelExtract.AddSelectedMacroToExcel 100",
                            "report ExcelExtract.AddSelectedMacroToExcel 102",
                            "report ExcelExtract.AddSelectedMacroToExcel 104",
                            "report ExcelExtract.AddSelectedMacroToExcel 108",
                            "report Form1.PushButton7_Click 122",
                            "report Form1.PushButton7_Click 124",
                            "Done.\r\n\r\n2 workbook(s) changed, 1 not changed.",
                        }));
    EXPECT_EQ(f.ReportDescriptions().front(), "'/w/b.xlsm' is not a workbook");
    EXPECT_EQ(changed, (std::vector<bool>{true, false, true}));
    // The failed row never reached the workbook of the row before it.
    EXPECT_EQ(f.excel.files["/w/a.xls"].saves, 1);
    EXPECT_EQ(Modules(f, "/w/a.xls"), std::vector<std::string>{"Module1"});
    EXPECT_EQ(f.excel.files["/w/c.xlt"].saves, 1);
    EXPECT_EQ(f.pointer.MousePointer(), ui::kPointerDefault);
}

TEST(StartButton, RefusedAccessReportsFourTimesPerWorkbookAndSavesNothing) {
    ScriptedForm f;
    Prepare(f, {"/w/a.xls", "/w/b.xls"});
    f.excel.files["/w/a.xls"].refuseAccess = true;
    PushButton7_Click(f.form);
    EXPECT_EQ(f.Seen(), (std::vector<std::string>{
                            "report ExcelExtract.AddSelectedMacroToExcel 100",
                            "report ExcelExtract.AddSelectedMacroToExcel 102",
                            "report ExcelExtract.AddSelectedMacroToExcel 104",
                            "report ExcelExtract.AddSelectedMacroToExcel 108",
                            "Done.\r\n\r\n1 workbook(s) changed, 1 not changed.",
                        }));
    EXPECT_EQ(f.excel.files["/w/a.xls"].saves, 0);
    EXPECT_EQ(f.excel.files["/w/b.xls"].saves, 1);
}

TEST(StartButton, WithoutASelectionEachRowReportsOnceAndNoEmptyModuleIsSaved) {
    ScriptedForm f;
    Prepare(f, {"/w/a.xls", "/w/b.xls"});
    f.combo.SetListIndex(-1);
    PushButton7_Click(f.form);
    EXPECT_EQ(f.Seen(), (std::vector<std::string>{
                            "report ExcelExtract.AddSelectedMacroToExcel 108",
                            "report ExcelExtract.AddSelectedMacroToExcel 108",
                            "Done.\r\n\r\n0 workbook(s) changed, 2 not changed.",
                        }));
    for (const char* path : {"/w/a.xls", "/w/b.xls"}) {
        EXPECT_EQ(f.excel.files[path].saves, 0);
        EXPECT_TRUE(Modules(f, path).empty());
    }
}

TEST(StartButton, AFailingSaveCountsTheWorkbookAsNotChanged) {
    ScriptedForm f;
    Prepare(f, {"/w/a.xls"});
    f.excel.files["/w/a.xls"].saveFails = true;
    PushButton7_Click(f.form);
    EXPECT_EQ(f.Seen(), (std::vector<std::string>{"report Form1.PushButton7_Click 122",
                                                  "Done.\r\n\r\n0 workbook(s) changed, 1 not changed."}));
}

TEST(StartButton, TwiceOverTheSameFilesAddsTheMacroTwice) {
    ScriptedForm f;
    Prepare(f);
    PushButton7_Click(f.form);
    f.combo.SetListIndex(0);
    PushButton7_Click(f.form);
    EXPECT_EQ(f.Seen(), (std::vector<std::string>{"Done.", "Done."}));
    for (const char* path : {"/w/a.xls", "/w/b.xlsm", "/w/c.xlt"}) {
        EXPECT_EQ(Modules(f, path), (std::vector<std::string>{"Module1", "Module2"}));
        EXPECT_EQ(f.excel.ModuleCode(path, "Module1"), kBye);
        EXPECT_EQ(f.excel.ModuleCode(path, "Module2"), kHello);
    }
}

TEST(StartButton, ListsLongerThanASixteenBitCounterAreWorkedThrough) {
    ScriptedForm f;
    Prepare(f, {});
    const long long rows = 32770;
    for (long long row = 1; row <= rows; ++row) {
        std::string path = "/w/" + std::to_string(row) + ".xls";
        f.excel.files[path] = {};
        f.list.Add(path);
    }
    long long last = 0;
    auto outcome = RunBatch(f.form, [&](long long row, const std::string&, bool) { last = row; });
    EXPECT_EQ(last, rows);
    EXPECT_EQ(outcome.changed, rows);
    EXPECT_EQ(f.excel.files["/w/32770.xls"].saves, 1);
    EXPECT_EQ(f.Seen(), std::vector<std::string>{"Done."});
}

TEST(MacroTransfer, InsertsTheTextOfTheSelectedEntryUnchanged) {
    ScriptedForm f;
    Prepare(f, {"/w/a.xls"});
    for (int selected : {0, 1}) {
        f.combo.SetListIndex(selected);
        auto application = f.excel.CreateApplication();
        auto workbook = application->Workbooks()->Open("/w/a.xls");
        EXPECT_TRUE(AddSelectedMacroToExcel(f.form, workbook));
        workbook->Save();
    }
    EXPECT_EQ(f.excel.ModuleCode("/w/a.xls", "Module1"), kHello);
    EXPECT_EQ(f.excel.ModuleCode("/w/a.xls", "Module2"), kBye);
    EXPECT_TRUE(f.prompts.shown.empty());
}

}  // namespace
}  // namespace tolvarin
