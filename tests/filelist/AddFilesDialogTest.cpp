/*
 * Tests PushButton3_Click, the Add Files handler, using plain controls in place of the window. A
 * scripted file dialog answers ShowOpen, a plain list view collects the rows, and scripted prompts
 * record messages and error reports; SetUp wires all of them into one AppContext. Each test sets
 * the dialog's result or failure number, runs the handler through Pick, then checks the rows and
 * prompts. A result is either a single path or a folder followed by NUL-separated names, and the
 * handler joins these into one row per name.
 */
#include <gtest/gtest.h>

#include <deque>

#include "base/ErrorReport.h"
#include "filelist/AddFilesDialog.h"
#include "platform/Failure.h"
#include "platform/ui/PlainControls.h"
#include "support/ScriptedPrompts.h"

namespace tolvarin {
namespace {

// Answers ShowOpen with a scripted result, or fails with a scripted number, and
// keeps the properties it was shown with.
class ScriptedFileDialog : public ui::FileDialog {
public:
    // Copied into FileName after the call is recorded; std::string is needed because multi-file
    // results hold embedded NULs.
    std::string result;
    // Nonzero makes ShowOpen throw a Failure with this number, after the call has been recorded.
    long failure = 0;
    struct Shown {
        std::string fileName, title, filter;
        long flags;
    };
    std::vector<Shown> shown;
    void ShowOpen() override {
        // Recorded before any throw, so a failing dialog still shows which title, filter and flags
        // it was opened with.
        shown.push_back({FileName, DialogTitle, Filter, Flags});
        if (failure) throw Failure(failure, "Dialog failed");
        FileName = result;
    }
};

// Each test gets fresh controls wired into `form`, so rows and prompts never carry over between
// tests.
struct AddFiles : ::testing::Test {
    ui::PlainListView list;
    ui::PlainWindowPointer pointer;
    testing::ScriptedPrompts prompts;
    ScriptedFileDialog dialog;
    AppContext form;
    void SetUp() override {
        prompts.SetApplicationTitle("Tolvarin");
        form.ListView1 = &list;
        form.Pointer = &pointer;
        form.Prompts = &prompts;
        form.CommonDialog1 = &dialog;
    }
    // Each call runs the handler once and appends one more entry to `dialog.shown`.
    void Pick(const std::string& result) {
        dialog.result = result;
        PushButton3_Click(form);
    }
};

using namespace std::string_literals;

TEST_F(AddFiles, ShowsTheDialogWithItsTitleFilterAndFlags) {
    // The leftover name shows that the handler empties FileName before opening the dialog, because
    // the recorded fileName is expected to be empty.
    dialog.FileName = "/left/over.xls";
    Pick("");
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].fileName, "");
    EXPECT_EQ(dialog.shown[0].flags, 0x280201);
    EXPECT_EQ(dialog.shown[0].title, "Add File(s) - Hold Ctrl to select multiple files");
    EXPECT_EQ(dialog.shown[0].filter, "Excel Files (*.xl*)|*.xl*");
}

TEST_F(AddFiles, ResultForms) {
    struct Case {
        const char* what;
        std::string result;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"cancel", "", {}},
        {"one file, unchanged", "/data//one.xlsm", {"/data//one.xlsm"}},
        {"three files in one folder", "/data/books\0b.xls\0a.xlsx\0c.xlsm"s,
         {"/data/books/b.xls", "/data/books/a.xlsx", "/data/books/c.xlsm"}},
        {"several in the root folder", "/\0a.xls\0b.xls"s, {"/a.xls", "/b.xls"}},
        {"folder given with its separator", "/data/\0a.xls\0b.xls"s, {"/data/a.xls", "/data/b.xls"}},
    };
    // The list is cleared for each case, but prompts build up across all of them, so the final
    // check covers every case.
    for (const auto& c : cases) {
        list.Clear();
        Pick(c.result);
        EXPECT_EQ(list.Rows(), c.rows) << c.what;
    }
    EXPECT_TRUE(prompts.shown.empty());
}

// The handler does not remove duplicates: the same pick gives a second identical row.
TEST_F(AddFiles, PickingAListedFileAddsItAgain) {
    Pick("/data/a.xls");
    Pick("/data/a.xls");
    EXPECT_EQ(list.Rows(), (std::vector<std::string>{"/data/a.xls", "/data/a.xls"}));
}

// The dialog throws even though the result names a file, so the list stays empty and only the
// message appears. Its title comes from the application title set in SetUp.
TEST_F(AddFiles, TooLongResultShowsTheMessageAndAddsNothing) {
    dialog.failure = errors::kDialogResultTooLong;
    Pick("/data\0a.xls"s);
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text,
              "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
    EXPECT_EQ(prompts.shown[0].style, 0);
    EXPECT_EQ(prompts.shown[0].title, "Tolvarin");
}

// Any other failure number goes to the error report, tagged with the handler's location and step
// 112, and adds no rows.
TEST_F(AddFiles, OtherDialogFailureIsReportedAtStep112) {
    dialog.failure = errors::kPermissionDenied;
    Pick("/data/a.xls");
    EXPECT_EQ(prompts.Reports(), std::vector<std::string>{ErrorReportText(
                                     "Dialog failed", "in Pellquist2021/08/31.Form1.PushButton3_Click ", 112)});
    EXPECT_EQ(list.Count(), 0);
}

// Only the second name throws. The report at step 140 is for that path alone, and the handler goes
// on to append c.xls.
TEST_F(AddFiles, FailedAppendLosesOnlyThatPath) {
    struct PickyList : ui::PlainListView {
        void Add(const std::string& text) override {
            if (text == "/d/b.xls") throw Failure(7, "Out of memory");
            PlainListView::Add(text);
        }
    } picky;
    form.ListView1 = &picky;
    Pick("/d\0a.xls\0b.xls\0c.xls"s);
    EXPECT_EQ(picky.Rows(), (std::vector<std::string>{"/d/a.xls", "/d/c.xls"}));
    EXPECT_EQ(prompts.Reports(), std::vector<std::string>{ErrorReportText(
                                     "Out of memory", "in Pellquist2021/08/31.Form1.PushButton3_Click ", 140)});
}

}  // namespace
}  // namespace tolvarin
