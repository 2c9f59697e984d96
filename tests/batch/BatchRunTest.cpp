/*
 * Drives the start button and the batch run over a ScriptedForm, whose scripted engine keeps each
 * workbook as named components with lines of code and records every call made to it. Prepare fills
 * the macro list with two entries and their texts and lists workbooks that hold only document
 * modules. PushButton7_Click first checks the list, the selection and any running or held-open
 * spreadsheet programs, then runs; RunBatch runs directly and hands each RowOutcome to a callback.
 * Failures come out as reports or plain refusals, counted in the BatchOutcome and the closing
 * message, and RunOptions turn on skipping present macros, replacing them, or a dry run.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>

#include "batch/BatchRun.h"
#include "batch/MacroTransfer.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

using testing::ScriptedForm;
using excelfile::vbext_ct_Document;
using excelfile::vbext_ct_StdModule;

// Texts are CRLF-joined, the form in which ModuleCode gives back a module's lines.
const std::string kHello = "Sub Hello()\r\n    MsgBox \"hello\"\r\nEnd Sub";
const std::string kBye = "Function Bye()\r\nEnd Function";

// A loaded macro list (entry 1 selected) and three workbooks in the file list.
void Prepare(ScriptedForm& f, const std::vector<std::string>& paths = {"/w/a.xls", "/w/b.xlsm", "/w/c.xlt"}) {
    // Entry 0 is Hello and entry 1 Bye; MacroCodes holds their texts at the same indexes, and
    // entry 1 is selected, so a run adds kBye.
    f.combo.AddItem("Hello");
    f.combo.AddItem("Bye");
    f.form.MacroCodes = {kHello, kBye};
    f.combo.SetListIndex(1);
    for (const auto& path : paths) {
        // Each workbook starts with two document modules and no standard module.
        f.excel.files[path].components = {{"ThisWorkbook", vbext_ct_Document, {}}, {"Sheet1", vbext_ct_Document, {}}};
        f.list.Add(path);
    }
}

std::vector<std::string> Modules(const ScriptedForm& f, const std::string& path) {
    std::vector<std::string> names = f.excel.ComponentNames(path);
    // Relies on the document modules coming first in component order, as Prepare lists them.
    names.erase(names.begin(), names.begin() + 2);  // the document modules
    return names;
}

TEST(StartButton, AnEmptyListIsReportedBeforeAnythingElseIsLookedAt) {
    ScriptedForm f;
    f.shell.spreadsheetRunning = true;
    // The empty list is checked first, so running spreadsheet programs are never looked up.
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
    // Called once per row after the row is done; the pointer reads 0 at each of those points.
    auto outcome = RunBatch(f.form, [&](const RowOutcome& row) {
        EXPECT_TRUE(row.changed);
        pointerAfterRow.push_back(f.pointer.MousePointer());
    });

    EXPECT_EQ(f.Seen(), std::vector<std::string>{"Done.\r\n\r\n3 workbook(s) changed, 0 not changed."});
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
        // Two running programs, each named with its process number on platforms other than
        // Windows.
        f.shell.programs = {{"soffice.bin", 4242}, {"EXCEL.EXE", 77}};
        f.prompts.msgBoxAnswers = {answer};
        PushButton7_Click(f.form);
        ASSERT_FALSE(f.prompts.shown.empty());
#ifdef _WIN32
        EXPECT_EQ(f.prompts.shown[0].text,
                  "Excel may be open. It is recommended that you close Excel first.\r"
                  "Use Ctrl+Alt+Del > Task Manager > EXCEL.EXE if necessary.\r\n\r\n"
                  "Would you like to proceed anyway?");
#else
        EXPECT_EQ(f.prompts.shown[0].text,
                  "Spreadsheet programs are running: soffice.bin (process 4242), EXCEL.EXE (process 77).\r"
                  "It may hold workbooks of the list open. It is recommended that you close it first.\r\n\r\n"
                  "Would you like to proceed anyway?");
#endif
        EXPECT_EQ(f.prompts.shown[0].style, ui::vbYesNo);
        // No ends the run before any workbook is opened.
        if (answer == ui::vbNo) {
            EXPECT_EQ(f.prompts.shown.size(), 1u);
            EXPECT_TRUE(f.excel.calls.empty());
        } else {
            EXPECT_EQ(f.Seen().back(), "Done.\r\n\r\n3 workbook(s) changed, 0 not changed.");
            EXPECT_EQ(f.excel.files["/w/c.xlt"].saves, 1);
        }
    }
}

TEST(StartButton, NoQuestionWhenNothingRunsOrTheLookupFails) {
    // Whether the lookup finds nothing or fails, it is done once and no question is asked.
    for (bool lookupFails : {false, true}) {
        ScriptedForm f;
        Prepare(f);
        f.shell.lookupFails = lookupFails;
        PushButton7_Click(f.form);
        EXPECT_EQ(f.Seen(), std::vector<std::string>{"Done.\r\n\r\n3 workbook(s) changed, 0 not changed."});
        EXPECT_EQ(f.shell.lookups, 1);
    }
}

TEST(StartButton, EachFailingWorkbookIsReportedOnceAndTheRunGoesOn) {
    // Each kind of failure, and the row's one report.
    struct Case {
        const char* what;
        void (*spoil)(testing::ScriptedFile&);
        const char* report;
    };
    // Each case spoils row 2 alone; a report appears in Seen as "report" with module, procedure
    // and statement, a plain refusal as "refused:" and its text.
    const std::vector<Case> cases = {
        {"cannot be opened", [](testing::ScriptedFile& file) { file.openFailure = "'/w/b.xlsm' is not a workbook"; },
         "report Form1.PushButton7_Click 112"},
        {"refuses access", [](testing::ScriptedFile& file) { file.refuseAccess = true; },
         "report ExcelExtract.AddSelectedMacroToExcel 100"},
        // What the user can mend is told plainly.
        {"locked project", [](testing::ScriptedFile& file) { file.projectFailure = errors::kProjectLocked; },
         "refused: The project is locked"},
        {"cannot be saved", [](testing::ScriptedFile& file) { file.saveFails = true; },
         "refused: Permission denied: /w/b.xlsm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedForm f;
        Prepare(f);
        c.spoil(f.excel.files["/w/b.xlsm"]);
        std::vector<RowOutcome> rows;
        BatchOutcome outcome = RunBatch(f.form, [&](const RowOutcome& row) { rows.push_back(row); });

        EXPECT_EQ(f.Seen(), (std::vector<std::string>{c.report, "Done.\r\n\r\n2 workbook(s) changed, 1 not changed."}));
        // One report for the row, whose description is both the row's reason and its line in the
        // closing details.
        ASSERT_EQ(f.ReportDescriptions().size(), 1u);
        const std::string description = f.ReportDescriptions()[0];
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_TRUE(rows[0].changed);
        EXPECT_FALSE(rows[1].changed);
        EXPECT_EQ(rows[1].reason, description);
        EXPECT_TRUE(rows[2].changed);
        ASSERT_EQ(outcome.notChangedRows.size(), 1u);
        EXPECT_EQ(outcome.notChangedRows[0].path, "/w/b.xlsm");
        EXPECT_EQ(f.prompts.shown.back().details, "Not changed:\r\n/w/b.xlsm: " + description + "\r\n");
        EXPECT_EQ(f.excel.files["/w/b.xlsm"].saves, 0);
        // The failed row never reached the workbook of the row before it.
        EXPECT_EQ(f.excel.files["/w/a.xls"].saves, 1);
        EXPECT_EQ(Modules(f, "/w/a.xls"), std::vector<std::string>{"Module1"});
        EXPECT_EQ(f.excel.files["/w/c.xlt"].saves, 1);
        EXPECT_EQ(f.pointer.MousePointer(), ui::kPointerDefault);
    }
}

TEST(StartButton, AFailureOfAnotherKindLaterInTheSameRowIsStillReported) {
    ScriptedForm f;
    Prepare(f, {"/w/a.xls"});
    f.excel.files["/w/a.xls"].openFailure = "'/w/a.xls' is damaged";
    f.combo.SetListIndex(-1);  // the transfer's own failure: no selected macro
    PushButton7_Click(f.form);
    // The open fails at statement 112 and the transfer at 108; the second is of another kind, so
    // the same row reports it too.
    EXPECT_EQ(f.Seen(), (std::vector<std::string>{"report Form1.PushButton7_Click 112",
                                                  "report ExcelExtract.AddSelectedMacroToExcel 108",
                                                  "Done.\r\n\r\n0 workbook(s) changed, 1 not changed."}));
}

TEST(StartButton, EveryFailureReachesTheFormsSinkAsAValue) {
    struct Collected : FailureSink {
        std::vector<FailureReport> failures;
        ui::ReportChoice Report(const FailureReport& failure) override {
            failures.push_back(failure);
            return {};
        }
    } sink;
    ScriptedForm f;
    Prepare(f);
    // With the form's own sink set, no report box appears and each failure arrives with its
    // location, statement, number, row and path.
    f.form.Failures = &sink;
    f.excel.files["/w/b.xlsm"].openFailure = "'/w/b.xlsm' is not a workbook";
    f.excel.files["/w/c.xlt"].saveFails = true;
    PushButton7_Click(f.form);

    EXPECT_TRUE(f.prompts.Reports().empty());
    ASSERT_EQ(sink.failures.size(), 2u);
    EXPECT_EQ(sink.failures[0].location, kPushButton7Location);
    EXPECT_EQ(sink.failures[0].statement, 112);
    EXPECT_EQ(sink.failures[0].number, errors::kAccessRefused);  // the double's number for a file it cannot open
    EXPECT_EQ(sink.failures[0].description, "'/w/b.xlsm' is not a workbook");
    // Rows are numbered from 1, so /w/b.xlsm is row 2.
    EXPECT_EQ(sink.failures[0].row, 2);
    EXPECT_EQ(sink.failures[0].path, "/w/b.xlsm");
    // The failed save is reported at statement 122, in row 3.
    EXPECT_EQ(sink.failures[1].statement, 122);
    EXPECT_EQ(sink.failures[1].row, 3);
    EXPECT_EQ(sink.failures[1].path, "/w/c.xlt");
    EXPECT_EQ(f.form.Failures, &sink);  // the run's own sink went with the run
}

TEST(StartButton, StopInAReportEndsTheRunAfterThatRowAndCountsTheRowsNotReached) {
    ScriptedForm f;
    Prepare(f, {"/w/1.xls", "/w/2.xls", "/w/3.xls", "/w/4.xls", "/w/5.xls"});
    f.excel.files["/w/2.xls"].saveFails = true;
    // The one answer: stop the run and keep nothing for the end.
    f.prompts.runReportAnswers = {{true, false}};
    BatchOutcome outcome = RunBatch(f.form, nullptr);
    // A save refused for permission is the user's to mend: a plain box, with the run's choices.
    EXPECT_EQ(f.Seen(), (std::vector<std::string>{
                            "refused: Permission denied: /w/2.xls",
                            "Done.\r\n\r\n1 workbook(s) changed, 1 not changed.\r\nStopped after row 2; 3 rows not reached."}));
    // 5 rows minus the 2 worked leaves rows 3 to 5 not reached.
    EXPECT_EQ(outcome.notReached, 3);
    EXPECT_EQ(outcome.stoppedAfterRow, 2);
    // The row of the report was finished: its instance quit; the next rows were never opened.
    EXPECT_EQ(f.excel.calls.back(), "Quit");
    // Only rows 1 and 2 got an instance.
    EXPECT_EQ(std::count(f.excel.calls.begin(), f.excel.calls.end(), "Create"), 2);
}

TEST(StartButton, FailuresKeptForTheEndAreListedInTheClosingDetails) {
    ScriptedForm f;
    Prepare(f, {"/w/1.xls", "/w/2.xls", "/w/3.xls", "/w/4.xls"});
    for (const char* bad : {"/w/1.xls", "/w/3.xls", "/w/4.xls"}) f.excel.files[bad].openFailure = "bad";
    // The one answer, for row 1's box: go on and keep the rest for the end, so rows 3 and 4 raise
    // no box.
    f.prompts.runReportAnswers = {{false, true}};
    BatchOutcome outcome = RunBatch(f.form, nullptr);

    EXPECT_EQ(f.Seen(), (std::vector<std::string>{"report Form1.PushButton7_Click 112",
                                                  "Done.\r\n\r\n1 workbook(s) changed, 3 not changed."}));
    EXPECT_EQ(outcome.keptForEnd.size(), 2u);
    // Every row not changed first, then the failures held back, each with its location and
    // statement.
    EXPECT_EQ(f.prompts.shown.back().details,
              "Not changed:\r\n/w/1.xls: bad\r\n/w/3.xls: bad\r\n/w/4.xls: bad\r\n"
              "\r\nFailures not shown during the run:\r\n"
              "/w/3.xls: bad (in Pellquist2021/08/31.Form1.PushButton7_Click at line 112)\r\n"
              "/w/4.xls: bad (in Pellquist2021/08/31.Form1.PushButton7_Click at line 112)\r\n");
    EXPECT_EQ(f.excel.files["/w/2.xls"].saves, 1);
}

TEST(StartButton, AWorkbookHeldOpenIsNamedInTheQuestion) {
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    std::vector<std::string> paths;
    for (int i = 1; i <= 13; ++i) paths.push_back(dir + "/book" + std::to_string(i) + ".xls");
    // Lock files beside books 2, 3 and 5 to 13: odd numbers get ".~lock.NAME#", even numbers
    // "~$NAME"; books 1 and 4 are free.
    for (int i : {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}) {
        const std::string name = "book" + std::to_string(i) + ".xls";
        std::ofstream(dir + "/" + (i % 2 ? ".~lock." + name + "#" : "~$" + name)) << "held";
    }
    for (bool manyHeld : {false, true}) {
        ScriptedForm f;
        // Few held: books 1, 2 and 4, of which only book 2 is held. Many held: all 13, eleven of
        // them held.
        Prepare(f, manyHeld ? paths : std::vector<std::string>{paths[0], paths[1], paths[3]});
        PushButton7_Click(f.form);
        ASSERT_EQ(f.prompts.shown.size(), 1u);  // the answer No ends the run
#ifdef _WIN32
        std::string expected = std::string(kOpenExcelQuestion) + "\r\n\r\n" + paths[1];
        const auto line = [&](int i) { return paths[i]; };
#else
        // Each workbook with the lock file that tells it is held open.
        const auto line = [&](int i) {
            const std::string name = "book" + std::to_string(i + 1) + ".xls";
            // paths[i] is book i + 1, so the lock name follows i + 1: i = 1 is book2.xls, even,
            // giving "~$book2.xls".
            return paths[i] + " (" + ((i + 1) % 2 ? ".~lock." + name + "#" : "~$" + name) + ")";
        };
        std::string expected = "Open in another program (a lock file is beside each):\r\n" + line(1);
#endif
        if (manyHeld) {
            // Ten held books are named in all (indexes 1, 2 and 4 to 11), and the eleventh, index
            // 12, is counted as "and 1 more".
            for (int i : {2, 4, 5, 6, 7, 8, 9, 10, 11}) expected += "\r\n" + line(i);
            expected += "\r\nand 1 more";
        }
#ifndef _WIN32
        expected += "\r\n\r\nWould you like to proceed anyway?";
#endif
        EXPECT_EQ(f.prompts.shown[0].text, expected);
        EXPECT_EQ(f.prompts.shown[0].style, ui::vbYesNo);
        EXPECT_TRUE(f.excel.calls.empty());
    }
}

TEST(StartButton, WithoutASelectionEachRowReportsOnceAndNoEmptyModuleIsSaved) {
    ScriptedForm f;
    Prepare(f, {"/w/a.xls", "/w/b.xls"});
    // No entry selected, so the transfer fails in every row.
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

TEST(StartButton, TwiceOverTheSameFilesAddsTheMacroTwice) {
    ScriptedForm f;
    Prepare(f);
    PushButton7_Click(f.form);
    // The second run selects Hello, which goes into a new Module2 beside the first run's Module1.
    f.combo.SetListIndex(0);
    PushButton7_Click(f.form);
    EXPECT_EQ(f.Seen(), std::vector<std::string>(2, "Done.\r\n\r\n3 workbook(s) changed, 0 not changed."));
    for (const char* path : {"/w/a.xls", "/w/b.xlsm", "/w/c.xlt"}) {
        EXPECT_EQ(Modules(f, path), (std::vector<std::string>{"Module1", "Module2"}));
        EXPECT_EQ(f.excel.ModuleCode(path, "Module1"), kBye);
        EXPECT_EQ(f.excel.ModuleCode(path, "Module2"), kHello);
    }
}

TEST(StartButton, ListsLongerThanASixteenBitCounterAreWorkedThrough) {
    ScriptedForm f;
    Prepare(f, {});
    // 32770 rows, more than 32767, the largest signed 16-bit value, so row numbers and counts must
    // go past it.
    const long long rows = 32770;
    for (long long row = 1; row <= rows; ++row) {
        std::string path = "/w/" + std::to_string(row) + ".xls";
        // A workbook with no components at all.
        f.excel.files[path] = {};
        f.list.Add(path);
    }
    long long last = 0;
    auto outcome = RunBatch(f.form, [&](const RowOutcome& row) { last = row.row; });
    EXPECT_EQ(last, rows);
    EXPECT_EQ(outcome.changed, rows);
    EXPECT_EQ(f.excel.files["/w/32770.xls"].saves, 1);
    EXPECT_EQ(f.Seen(), std::vector<std::string>{"Done.\r\n\r\n" + std::to_string(rows) +
                                                 " workbook(s) changed, 0 not changed."});
}

// Workbooks for a re-run of entry 1 (Bye): its procedure with the same text but
// for trailing blanks, with another text among other procedures, and only where a
// re-run must not look (a Property Get of that name, a class module).
void PrepareRerun(ScriptedForm& f) {
    Prepare(f, {"/w/same.xls", "/w/other.xlsm", "/w/elsewhere.xlt"});
    f.excel.files["/w/same.xls"].components.push_back(
        {"Module1", vbext_ct_StdModule, {"Option Explicit", "Function Bye()  ", "End Function", "", ""}});
    f.excel.files["/w/other.xlsm"].components.push_back(
        {"Tools", vbext_ct_StdModule,
         {"Option Explicit", "Sub Before()", "End Sub", "' says bye", "Function Bye()", "    Bye = 1",
          "End Function", "Sub After()", "End Sub"}});
    f.excel.files["/w/other.xlsm"].components.push_back(
        {"More", vbext_ct_StdModule, {"Function Bye()", "    Bye = 4", "End Function"}});
    f.excel.files["/w/elsewhere.xlt"].components.push_back(
        {"Values", vbext_ct_StdModule, {"Property Get Bye()", "End Property"}});
    f.excel.files["/w/elsewhere.xlt"].components.push_back(
        {"Class1", excelfile::vbext_ct_ClassModule, {"Function Bye()", "    Bye = 2", "End Function"}});
}

TEST(StartButton, SkippingPresentMacrosLeavesThoseWorkbooksUnsavedAndCountsThem) {
    ScriptedForm f;
    PrepareRerun(f);
    // With skipping on, same.xls counts as already present and is neither saved nor asked to save;
    // a different text is no reason to skip.
    f.form.RunOptions.skipPresent = true;
    std::vector<RowOutcome> rows;
    BatchOutcome outcome = RunBatch(f.form, [&](const RowOutcome& row) { rows.push_back(row); });

    EXPECT_EQ(f.Seen(), std::vector<std::string>{"Done.\r\n\r\n2 workbook(s) changed, 1 already present."});
    EXPECT_EQ(outcome.changed, 2);
    EXPECT_EQ(outcome.alreadyPresent, 1);
    EXPECT_EQ(outcome.notChanged, 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].alreadyPresent);
    EXPECT_FALSE(rows[0].changed);
    EXPECT_EQ(f.excel.files["/w/same.xls"].saves, 0);
    EXPECT_EQ(std::count(f.excel.calls.begin(), f.excel.calls.end(), "Save /w/same.xls"), 0);
    // Another text is no reason to skip: the macro is added as ever.
    EXPECT_EQ(Modules(f, "/w/other.xlsm"), (std::vector<std::string>{"Tools", "More", "Module1"}));
    EXPECT_EQ(f.excel.ModuleCode("/w/other.xlsm", "Module1"), kBye);
    EXPECT_EQ(Modules(f, "/w/elsewhere.xlt"), (std::vector<std::string>{"Values", "Class1", "Module1"}));
}

TEST(StartButton, ReplacingPutsTheTextInPlaceOfTheProcedureWithAnotherText) {
    ScriptedForm f;
    PrepareRerun(f);
    f.form.MacroCodes[1] = "Function Bye()\r\n    Bye = 3\r\nEnd Function";
    f.form.RunOptions.replace = true;
    // The lines of same.xls become Option Explicit, Function Bye() with trailing blanks, Bye = 3,
    // End Function and two empty lines, matching the new text but for blanks, so it counts as
    // already present even when replacing.
    f.excel.files["/w/same.xls"].components.back().lines[2] = "    Bye = 3";
    f.excel.files["/w/same.xls"].components.back().lines.insert(
        f.excel.files["/w/same.xls"].components.back().lines.begin() + 3, "End Function");
    BatchOutcome outcome = RunBatch(f.form, nullptr);

    EXPECT_EQ(f.Seen(), std::vector<std::string>{"Done.\r\n\r\n2 workbook(s) changed, 1 already present."});
    EXPECT_EQ(outcome.alreadyPresent, 1);
    EXPECT_EQ(f.excel.files["/w/same.xls"].saves, 0);
    // The module keeps its name, its declarations, its other procedures and the
    // comment above the replaced one.
    EXPECT_EQ(Modules(f, "/w/other.xlsm"), (std::vector<std::string>{"Tools", "More"}));
    EXPECT_EQ(f.excel.ModuleCode("/w/other.xlsm", "Tools"),
              "Option Explicit\r\nSub Before()\r\nEnd Sub\r\n' says bye\r\nFunction Bye()\r\n    Bye = 3\r\n"
              "End Function\r\nSub After()\r\nEnd Sub");
    EXPECT_EQ(f.excel.files["/w/other.xlsm"].saves, 1);
    // Only the first module that holds it: a second copy elsewhere stays as it was.
    EXPECT_EQ(f.excel.ModuleCode("/w/other.xlsm", "More"), "Function Bye()\r\n    Bye = 4\r\nEnd Function");
    // Neither a property of that name nor a class module's function is replaced: a new module is added.
    EXPECT_EQ(Modules(f, "/w/elsewhere.xlt"), (std::vector<std::string>{"Values", "Class1", "Module1"}));
    EXPECT_EQ(f.excel.ModuleCode("/w/elsewhere.xlt", "Class1"), "Function Bye()\r\n    Bye = 2\r\nEnd Function");
}

TEST(StartButton, AReplacementThatIsRefusedLeavesThatWorkbookUnsavedAndSaysWhy) {
    ScriptedForm f;
    Prepare(f, {"/w/function.xls", "/w/platforms.xlsm", "/w/plain.xlt"});
    f.form.MacroCodes[0] = "Sub Hello()\r\n    MsgBox \"hello again\"\r\nEnd Sub";
    f.combo.SetListIndex(0);
    f.form.RunOptions.replace = true;
    // A Function of the macro's name, while the macro is a Sub: different kinds are not replaced.
    f.excel.files["/w/function.xls"].components.push_back(
        {"Tools", vbext_ct_StdModule, {"Function Hello()", "    Hello = 1", "End Function"}});
    // The End statement stands in a block, so no replacement leaves the module's #If and #End If paired.
    f.excel.files["/w/platforms.xlsm"].components.push_back(
        {"Tools", vbext_ct_StdModule, {"Sub Hello()", "#If VBA7 Then", "End Sub", "#Else", "End Sub", "#End If"}});
    // The #If block around two Sub headers stands before the one End Sub, so the whole block goes
    // with the procedure and the module becomes the macro's text.
    f.excel.files["/w/plain.xlt"].components.push_back(
        {"Tools", vbext_ct_StdModule, {"#If VBA7 Then", "Sub Hello(ByVal p As LongPtr)", "#Else",
                                       "Sub Hello(ByVal p As Long)", "#End If", "End Sub"}});
    std::vector<RowOutcome> rows;
    BatchOutcome outcome = RunBatch(f.form, [&](const RowOutcome& row) { rows.push_back(row); });

    EXPECT_EQ(f.Seen(), (std::vector<std::string>{
                            "refused: The workbook's Function Hello (in \"Tools\") is not replaced by the macro's Sub "
                            "Hello: they are different kinds of procedure.",
                            "refused: Sub Hello in \"Tools\" is not replaced: with the macro's text in its place, the "
                            "module's conditional compilation would not pair up (#Else without #If at line 4).",
                            "Done.\r\n\r\n1 workbook(s) changed, 2 not changed."}));
    EXPECT_EQ(outcome.notChanged, 2);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].reason,
              "The workbook's Function Hello (in \"Tools\") is not replaced by the macro's Sub Hello: they are "
              "different kinds of procedure.");
    EXPECT_NE(rows[1].reason.find("Sub Hello in \"Tools\" is not replaced: "), std::string::npos) << rows[1].reason;
    EXPECT_NE(rows[1].reason.find("#Else without #If"), std::string::npos) << rows[1].reason;
    for (const char* path : {"/w/function.xls", "/w/platforms.xlsm"}) {
        EXPECT_EQ(f.excel.files[path].saves, 0) << path;
        EXPECT_EQ(Modules(f, path), std::vector<std::string>{"Tools"}) << path;
    }
    EXPECT_EQ(f.excel.ModuleCode("/w/function.xls", "Tools"), "Function Hello()\r\n    Hello = 1\r\nEnd Function");
    // The header block goes with the procedure it belongs to.
    EXPECT_TRUE(rows[2].changed);
    EXPECT_EQ(f.excel.ModuleCode("/w/plain.xlt", "Tools"), f.form.MacroCodes[0]);
}

TEST(StartButton, ALookThatFailsAddsNothingAndIsReportedOnce) {
    ScriptedForm f;
    PrepareRerun(f);
    f.form.RunOptions.skipPresent = true;
    // The second standard module of other.xlsm cannot be read, so the look for the macro fails at
    // statement 101.
    f.excel.files["/w/other.xlsm"].components.back().unreadable = true;
    BatchOutcome outcome = RunBatch(f.form, nullptr);
    EXPECT_EQ(f.Seen(), (std::vector<std::string>{"report ExcelExtract.AddSelectedMacroToExcel 101",
                                                  "Done.\r\n\r\n1 workbook(s) changed, 1 already present, 1 not changed."}));
    EXPECT_EQ(Modules(f, "/w/other.xlsm"), (std::vector<std::string>{"Tools", "More"}));
    EXPECT_EQ(f.excel.files["/w/other.xlsm"].saves, 0);
    EXPECT_EQ(outcome.notChanged, 1);
}

TEST(StartButton, ADryRunChecksEachSaveAndSavesNothing) {
    ScriptedForm f;
    PrepareRerun(f);
    // Only the first and last of the three flags are set; the run below both skips the present
    // macro and writes nothing.
    f.form.RunOptions = {true, false, true};
    // The save check fails for elsewhere.xlt, which is refused although nothing would be written.
    f.excel.files["/w/elsewhere.xlt"].saveFails = true;
    std::vector<RowOutcome> rows;
    BatchOutcome outcome = RunBatch(f.form, [&](const RowOutcome& row) { rows.push_back(row); });

    EXPECT_TRUE(outcome.dryRun);
    EXPECT_EQ(f.Seen(), (std::vector<std::string>{"refused: Permission denied: /w/elsewhere.xlt",
                                                  "Done.\r\n\r\nNothing was written: 1 workbook(s) would change, "
                                                  "1 already present, 1 not changed."}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].alreadyPresent);
    EXPECT_TRUE(rows[1].changed);
    EXPECT_FALSE(rows[2].changed);
    for (const auto& [path, file] : f.excel.files) EXPECT_EQ(file.saves, 0) << path;
    // other.xlsm's save is only checked, once.
    EXPECT_EQ(std::count(f.excel.calls.begin(), f.excel.calls.end(), "CheckSave /w/other.xlsm"), 1);
    for (const std::string& call : f.excel.calls) EXPECT_NE(call.rfind("Save ", 0), 0u) << call;

    // Every workbook would change: the closing message still says nothing was written.
    ScriptedForm g;
    Prepare(g);
    g.form.RunOptions.dryRun = true;
    RunBatch(g.form, nullptr);
    EXPECT_EQ(g.Seen(), std::vector<std::string>{"Done.\r\n\r\nNothing was written: 3 workbook(s) would change, 0 not changed."});
}

TEST(MacroTransfer, InsertsTheTextOfTheSelectedEntryUnchanged) {
    ScriptedForm f;
    Prepare(f, {"/w/a.xls"});
    for (int selected : {0, 1}) {
        f.combo.SetListIndex(selected);
        // Each pass opens the workbook in a new instance, adds the selected entry and saves: Hello
        // goes to Module1, Bye to Module2.
        auto application = f.excel.CreateApplication();
        auto workbook = application->Workbooks()->Open("/w/a.xls");
        EXPECT_EQ(AddSelectedMacroToExcel(f.form, workbook), TransferResult::Added);
        workbook->Save();
    }
    EXPECT_EQ(f.excel.ModuleCode("/w/a.xls", "Module1"), kHello);
    EXPECT_EQ(f.excel.ModuleCode("/w/a.xls", "Module2"), kBye);
    EXPECT_TRUE(f.prompts.shown.empty());
}

}  // namespace
}  // namespace tolvarin
