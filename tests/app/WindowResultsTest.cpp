// The main window as its users meet it over real workbooks: each row's outcome,
// closing during a run, remembered choices, list editing and the macro list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/Form1TestKit.h"
#include "app/RowStatus.h"
#include "excel/MacroCatalogue.h"
#include "filelist/FileList.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/ui/qt/Form3.h"
#include "platform/ui/qt/ProgressWindow.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

namespace fs = std::filesystem;
using testing::Form1Rig;
using ui::RowOutcomeKind;

// Resolves a fixture under the test data root; workbooks a run may change are copied first by
// WorkFolder, so only macro books are used in place.
std::string Fixture(const std::string& name) { return std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + name; }

// The sample macro workbook, with a property's Get and Let among its procedures.
const std::string kSampleMacroBook = std::string(TOLVARIN_BINARY_DIR) + "/Macro/Book1.xls";

// Reads the whole file as raw bytes so a copy can be compared with its state before a run; binary
// mode keeps line endings untranslated, and equal strings mean the run did not write the file.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies of fixtures that a run may change.
struct WorkFolder {
    // Removed with its contents when the WorkFolder is destroyed at the end of each test.
    QTemporaryDir dir;
    int copies = 0;
    std::string Copy(const std::string& fixture) {
        // The running count prefix keeps names apart when one fixture is copied several times: two
        // copies of no-vba/empty.xls become 1-empty.xls and 2-empty.xls, where a repeated name
        // would make fs::copy_file throw on the existing target.
        const std::string target = dir.path().toStdString() + "/" + std::to_string(++copies) + "-" +
                                   fs::path(fixture).filename().string();
        fs::copy_file(Fixture(fixture), target);
        return target;
    }
};

// The window over the workbook engine, its "..." dialog scripted.
struct EngineRig : Form1Rig {
    // Holds the paths the window's file dialog returns; ChooseMacroBook fills it before each click
    // on the "..." button.
    testing::ScriptedFileDialog dialog;
    // Puts the real workbook engine in place before Start builds the window, so runs open and
    // write actual files.
    EngineRig() { excel = excelfile::MakeExcelFileFactory(); }
    // Builds the window, runs Form_Load on it and only then shows it; settings placed in the rig
    // beforehand are what Form_Load brings back.
    void Start() {
        Build({}, &dialog);
        window->Form_Load();
        Show();
    }
    AppContext& form() { return window->Context(); }
    void ChooseMacroBook(const std::string& path) {
        // The answer is queued before the click because the dialog is asked while the click is
        // handled.
        dialog.answers = {path};
        QTest::mouseClick(window->PushButton1, Qt::LeftButton);
    }
    void List(const std::vector<std::string>& paths) {
        // Rows go in through the context's list, one per path in order, each raising the header's
        // count.
        for (const auto& path : paths) form().ListView1->Add(path);
    }
    std::vector<RowOutcomeKind> Kinds() {
        std::vector<RowOutcomeKind> kinds;
        // Rows are numbered from 1 to Count, so the result lists each row's kind in list order.
        for (int row = 1; row <= form().ListView1->Count(); ++row) kinds.push_back(form().ListView1->Status(row).kind);
        return kinds;
    }
    ui::ProgressWindow& Progress() {
        // Found by object name among the window's child dialogs; tests fetch it before starting a
        // run so their DoEvents hooks can read its row label and Stop button while the run goes.
        auto* progress = dynamic_cast<ui::ProgressWindow*>(window->findChild<QDialog*>("ProgressWindow"));
        if (progress == nullptr) throw std::runtime_error("no progress window");
        return *progress;
    }
    QString Header() { return window->ListView1->headerItem()->text(0); }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        // Clicks in the viewport at the row's centre; with Control or Shift it extends the
        // selection as a user would.
        QTest::mouseClick(window->ListView1->viewport(), Qt::LeftButton, modifiers, RowCentre(row));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(window->ListView1, key, modifiers); }
};

TEST(WindowResults, EachRowShowsItsOutcomeWhichTravelsWithTheRowAndTheHeaderCountsTheRows) {
    EngineRig rig;
    rig.Start();
    rig.ChooseMacroBook(Fixture("with-vba-xls/SquareMacro.xls"));
    // The macro workbook fills the combo with three entries, one of which a run applies.
    ASSERT_EQ(rig.window->Combo1->count(), 3);
    EXPECT_EQ(rig.Header(), "Excel File(s)");
    WorkFolder work;
    // Row 2 is a file the engine cannot take; the other three are copies of one workbook without
    // macros.
    const std::vector<std::string> paths = {work.Copy("no-vba/empty.xls"), work.Copy("bad/too_small.xls"),
                                            work.Copy("no-vba/empty.xls"), work.Copy("no-vba/empty.xls")};
    rig.List(paths);
    EXPECT_EQ(rig.Header(), "Excel File(s) (4)");

    // Stopped while the third row works: the fourth is never reached.
    ui::ProgressWindow& progress = rig.Progress();
    // The run calls this between its steps; once the label reads "row 3 of 4" with Stop enabled, a
    // click is posted and delivered by processEvents like a user's. Row 3 still ends Changed and
    // row 4 NotReached, so Stop takes effect after the row being worked.
    rig.form().DoEvents = [&] {
        if (progress.rowLabel->text() == "row 3 of 4" && progress.stopButton->isEnabled())
            QMetaObject::invokeMethod(progress.stopButton, "click", Qt::QueuedConnection);
        QApplication::processEvents();
    };
    QTest::mouseClick(rig.window->PushButton7, Qt::LeftButton);
    EXPECT_EQ(rig.Kinds(), (std::vector<RowOutcomeKind>{RowOutcomeKind::Changed, RowOutcomeKind::NotChanged,
                                                        RowOutcomeKind::Changed, RowOutcomeKind::NotReached}));
    const ui::RowStatus bad = rig.form().ListView1->Status(2);
    // rfind from position 0 is a starts-with test.
    EXPECT_EQ(bad.text.rfind("Not changed: ", 0), 0u) << bad.text;
    EXPECT_NE(bad.text.find("too_small.xls"), std::string::npos) << bad.text;
    // The hint shows the path and, under it, what became of it.
    EXPECT_EQ(rig.window->ListView1->topLevelItem(1)->toolTip(0).toStdString(), paths[1] + "\n" + bad.text);
    // A row with an outcome carries an icon in its first column.
    EXPECT_FALSE(rig.window->ListView1->topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(rig.form().ListView1->Status(4).text, kNotReachedStatus);

    // The bad row goes, with its status; the others keep theirs.
    rig.ClickRow(2);
    // Delete removes only the selected row 2; later rows move up with their statuses, giving
    // Changed, Changed, NotReached.
    rig.Key(Qt::Key_Delete);
    EXPECT_EQ(rig.Kinds(), (std::vector<RowOutcomeKind>{RowOutcomeKind::Changed, RowOutcomeKind::Changed,
                                                        RowOutcomeKind::NotReached}));
    EXPECT_EQ(rig.Header(), "Excel File(s) (3)");

    // A second run, skipping workbooks that hold the macro, tells each row anew.
    rig.form().DoEvents = [] { QApplication::processEvents(); };
    // Turns on skipping workbooks that already hold the macro, the choice saved as SkipPresent.
    rig.window->Check1->click();
    QTest::mouseClick(rig.window->PushButton7, Qt::LeftButton);
    // The two rows changed before now hold the macro and are skipped; the row the first run never
    // reached gets it now.
    EXPECT_EQ(rig.Kinds(), (std::vector<RowOutcomeKind>{RowOutcomeKind::AlreadyPresent,
                                                        RowOutcomeKind::AlreadyPresent, RowOutcomeKind::Changed}));

    // Another macro: what the rows say was about the one before.
    rig.window->Combo1->setCurrentIndex(1);
    // Choosing another entry resets every row to None and its hint to the bare path.
    EXPECT_EQ(rig.Kinds(), (std::vector<RowOutcomeKind>(3, RowOutcomeKind::None)));
    EXPECT_EQ(rig.window->ListView1->topLevelItem(0)->toolTip(0).toStdString(), paths[0]);
}

TEST(WindowResults, ClosingDuringARunAsksAndYesStopsAfterTheRowAndCloses) {
    // The same scene twice, answering the close question Yes and then No, each with a fresh rig
    // and fresh copies.
    for (int answer : {ui::vbYes, ui::vbNo}) {
        SCOPED_TRACE(answer == ui::vbYes ? "Yes" : "No");
        EngineRig rig;
        rig.Start();
        rig.ChooseMacroBook(Fixture("with-vba-xls/SquareMacro.xls"));
        // Drops the boxes shown while choosing the macro book, so shown[0] is the close question.
        rig.prompts.shown.clear();
        WorkFolder work;
        std::vector<std::string> paths;
        for (int i = 0; i < 6; ++i) paths.push_back(work.Copy("no-vba/empty.xls"));
        // All six copies come from one fixture, so the first one's bytes stand for any copy left
        // unwritten.
        const std::string untouched = Bytes(paths[0]);
        rig.List(paths);

        ui::ProgressWindow& progress = rig.Progress();
        rig.prompts.msgBoxAnswers = {answer};
        bool asked = false;
        bool blocked = false;
        // blocked records whether a modal window was up at any call; the close is posted once,
        // when the label first reads "row 3 of 6", so it arrives while row 3 is worked.
        rig.form().DoEvents = [&] {
            // Nothing modal keeps the window from being asked to close.
            blocked = blocked || QGuiApplication::modalWindow() != nullptr;
            if (progress.rowLabel->text() == "row 3 of 6" && !asked) {
                asked = true;
                QMetaObject::invokeMethod(rig.window.get(), "close", Qt::QueuedConnection);
            }
            QApplication::processEvents();
        };
        QTest::mouseClick(rig.window->PushButton7, Qt::LeftButton);

        EXPECT_FALSE(blocked);
        ASSERT_GE(rig.prompts.shown.size(), 1u);
        EXPECT_EQ(rig.prompts.shown[0].text, "Stop the run and close?");
        EXPECT_EQ(rig.prompts.shown[0].style, ui::vbYesNo);
        if (answer == ui::vbYes) {
            // The user chose to leave: no closing message holds the program open.
            EXPECT_EQ(rig.prompts.shown.size(), 1u) << rig.prompts.shown.back().text;
            // Yes finishes the row being worked and leaves the rest: indexes 0 to 2 (rows 1 to 3)
            // are written, 3 to 5 keep their bytes; i = 3 is row 4, untouched.
            for (int i = 0; i < 6; ++i) EXPECT_EQ(Bytes(paths[i]) == untouched, i >= 3) << paths[i];
            EXPECT_EQ(rig.endProgramCalls, 1);
        } else {
            // No lets the run go to its end, with the usual closing message for all six rows.
            EXPECT_EQ(rig.prompts.shown.back().text, "Done.\r\n\r\n6 workbook(s) changed, 0 not changed.");
            for (int i = 0; i < 6; ++i) EXPECT_NE(Bytes(paths[i]), untouched) << paths[i];
            EXPECT_EQ(rig.endProgramCalls, 0);
            EXPECT_TRUE(rig.window->isVisible());
            // The controls are back once the run is over.
            EXPECT_TRUE(rig.window->PushButton7->isEnabled());
            EXPECT_TRUE(rig.window->ListView1->isEnabled());
        }
    }
}

// A run over workbooks the user can mend (not a workbook, a locked project) and
// stopped before its end: each refusal in a plain box, and the closing message
// counting what happened, where the run stopped, and why each workbook was not
// changed.
TEST(WindowResults, RefusalsArePlainBoxesAndTheClosingMessageCountsAndListsEveryRowNotChanged) {
    EngineRig rig;
    rig.Start();
    rig.ChooseMacroBook(Fixture("with-vba-xls/SquareMacro.xls"));
    rig.prompts.shown.clear();
    WorkFolder work;
    // A text file given a workbook's extension, refused as not a workbook.
    const std::string text = work.dir.path().toStdString() + "/notes.xls";
    std::ofstream(text) << "shopping list, not a workbook\n";
    // Row 2 is the text file and row 3 the workbook with the locked project; rows 1, 4, 5 and 6
    // are plain copies.
    const std::vector<std::string> paths = {work.Copy("no-vba/empty.xls"), text,
                                            work.Copy("with-vba-ooxml/form_pass_print.xlsm"),
                                            work.Copy("no-vba/empty.xls"), work.Copy("no-vba/empty.xls"),
                                            work.Copy("no-vba/empty.xls")};
    rig.List(paths);
    ui::ProgressWindow& progress = rig.Progress();
    // Stop is posted while row 5 is worked, so row 5 finishes and row 6 is never reached.
    rig.form().DoEvents = [&] {
        if (progress.rowLabel->text() == "row 5 of 6" && progress.stopButton->isEnabled())
            QMetaObject::invokeMethod(progress.stopButton, "click", Qt::QueuedConnection);
        QApplication::processEvents();
    };
    QTest::mouseClick(rig.window->PushButton7, Qt::LeftButton);

    // No box carries a report with a location: both refusals come as plain boxes.
    EXPECT_TRUE(rig.prompts.Reports().empty());
    // The two refusals, then the closing message.
    ASSERT_EQ(rig.prompts.shown.size(), 3u);
    for (int row : {2, 3}) {
        // Rows 2 and 3 map to shown[0] and shown[1]; paths is zero-based, so row r's path is
        // paths[r - 1].
        const testing::ShownBox& box = rig.prompts.shown[static_cast<std::size_t>(row - 2)];
        EXPECT_EQ(box.style, ui::vbOKOnly) << box.text;
        EXPECT_EQ(box.title, rig.prompts.ApplicationTitle());
        EXPECT_NE(box.text.find(paths[static_cast<std::size_t>(row - 1)]), std::string::npos) << box.text;
        EXPECT_EQ(box.text.find("at line"), std::string::npos) << box.text;
        // The row's status is the box text behind the "Not changed: " prefix.
        EXPECT_EQ("Not changed: " + box.text, rig.form().ListView1->Status(row).text);
    }
    const testing::ShownBox& done = rig.prompts.shown.back();
    // Rows 1, 4 and 5 changed, rows 2 and 3 not changed, row 6 the one row not reached.
    EXPECT_EQ(done.text, "Done.\r\n\r\n3 workbook(s) changed, 2 not changed.\r\nStopped after row 5; 1 rows not reached.");
    // One line per row not changed: its path, a colon and the refusal text, each ending in CRLF.
    EXPECT_EQ(done.details, "Not changed:\r\n" + paths[1] + ": " + rig.prompts.shown[0].text + "\r\n" + paths[2] + ": " +
                                rig.prompts.shown[1].text + "\r\n");
}

// Workbooks whose format cannot hold macros are told by their rows alone while the
// run goes; the offer at its end names them, and once their copies hold the macro
// a later run only says so in their rows.
TEST(WindowResults, AWorkbookWithoutMacrosIsToldOnceAndTheOfferNamesTheFirstTen) {
    EngineRig rig;
    rig.Start();
    rig.ChooseMacroBook(Fixture("with-vba-xls/SquareMacro.xls"));
    rig.prompts.shown.clear();
    WorkFolder work;
    std::vector<std::string> books;
    // Twelve copies of a workbook whose format cannot hold macros; a workbook that can follows as
    // row 13.
    for (int i = 0; i < 12; ++i) books.push_back(work.Copy("no-vba/55640.xlsx"));
    rig.List(books);
    rig.List({work.Copy("no-vba/empty.xls")});
    rig.prompts.msgBoxAnswers = {ui::vbNo};
    QTest::mouseClick(rig.window->PushButton7, Qt::LeftButton);

    // The offer names at most ten paths in list order and counts the rest, so 12 - 10 gives "and 2
    // more".
    std::string question = "12 workbook(s) cannot hold macros:\r\n";
    for (int i = 0; i < 10; ++i) question += books[static_cast<std::size_t>(i)] + "\r\n";
    question += "and 2 more\r\n\r\nSave macro-enabled copies beside them?";
    // Only the offer and the closing message: the twelve rows raise no box of their own during the
    // run.
    ASSERT_EQ(rig.prompts.shown.size(), 2u);
    EXPECT_EQ(rig.prompts.shown[0].text, question);
    EXPECT_EQ(rig.prompts.shown[0].style, ui::vbYesNo);
    EXPECT_EQ(rig.prompts.shown[1].text, "Done.\r\n\r\n1 workbook(s) changed, 12 not changed.");
    EXPECT_EQ(rig.Kinds().front(), RowOutcomeKind::NotChanged);

    // Two of them, saved as copies.
    rig.window->PushButton5->click();  // "Clear List"
    rig.form().ClearedRows.clear();
    // Two of the same paths again, answering Yes this time so copies are saved beside them.
    rig.List({books[0], books[1]});
    rig.prompts.shown.clear();
    rig.prompts.msgBoxAnswers = {ui::vbYes};
    QTest::mouseClick(rig.window->PushButton7, Qt::LeftButton);
    ASSERT_EQ(rig.prompts.shown.size(), 2u);
    EXPECT_EQ(rig.prompts.shown[0].text.rfind("2 workbook(s) cannot hold macros:", 0), 0u);
    EXPECT_EQ(rig.Kinds(), (std::vector<RowOutcomeKind>(2, RowOutcomeKind::Changed)));

    // Again: the copies hold the macro, so there is nothing to offer or report.
    rig.prompts.shown.clear();
    // The rows still name the .xlsx files; their .xlsm copies hold the macro, so both read
    // AlreadyPresent although Check1 was never turned on here.
    QTest::mouseClick(rig.window->PushButton7, Qt::LeftButton);
    ASSERT_EQ(rig.prompts.shown.size(), 1u) << rig.prompts.shown.front().text;
    EXPECT_EQ(rig.prompts.shown[0].text, "Done.\r\n\r\n0 workbook(s) changed, 2 already present.");
    EXPECT_EQ(rig.Kinds(), (std::vector<RowOutcomeKind>(2, RowOutcomeKind::AlreadyPresent)));
    // The copy sits beside the workbook with its extension swapped: 1-55640.xlsx gives
    // 1-55640.xlsm in the same folder.
    const std::string copy = fs::path(books[0]).replace_extension(".xlsm").string();
    EXPECT_EQ(rig.form().ListView1->Status(1).text, "Already present in " + copy);
}

TEST(WindowResults, TheMacroAndTheWindowsPlaceAreRememberedBesideTheEarlierSettings) {
    std::map<std::string, std::string> saved;
    const QRect placed(30, 20, 640, 480);
    {
        // Destroyed at the end of this block, so the second rig starts from the saved values
        // alone.
        EngineRig rig;
        rig.Start();
        rig.window->Check1->click();
        rig.ChooseMacroBook(kSampleMacroBook);
        ASSERT_GE(rig.window->Combo1->count(), 5);
        rig.window->Combo1->setCurrentIndex(4);  // WorkbookAuthor's Let, after its Get
        rig.window->setGeometry(placed);
        // Lets the new geometry take effect before closing stores the window's place.
        QApplication::processEvents();
        // Closing stores the choices in the rig's settings and ends the program once; they are
        // copied out before the rig goes.
        rig.window->close();
        EXPECT_EQ(rig.endProgramCalls, 1);
        saved = rig.settings.values;
    }
    EXPECT_EQ(saved.at("SkipPresent"), "True");
    EngineRig rig;
    rig.settings.values = saved;
    rig.Start();
    EXPECT_EQ(rig.window->Text1->text().toStdString(), kSampleMacroBook);
    EXPECT_EQ(rig.window->Combo1->currentIndex(), 4);
    EXPECT_EQ(rig.window->Combo1->currentText(), "WorkbookAuthor (Let)");
    EXPECT_TRUE(rig.window->Check1->isChecked());
    EXPECT_EQ(rig.window->geometry().size(), placed.size());
    EXPECT_TRUE(rig.prompts.shown.empty());

    // A workbook gone since, or a place no screen shows, is no choice to bring back.
    saved["MacroWorkbook"] = "/nowhere/Book1.xls";
    saved["WindowPlacement"] = "-90000,-90000,640,480";
    EngineRig later;
    later.settings.values = saved;
    later.Start();
    // The missing workbook leaves both the path box and the macro list empty, and no box tells of
    // it.
    EXPECT_TRUE(later.window->Text1->text().isEmpty());
    EXPECT_EQ(later.window->Combo1->count(), 0);
    // Not put back at -90000; any left edge above -1000 passes.
    EXPECT_GT(later.window->geometry().left(), -1000);
    EXPECT_TRUE(later.prompts.shown.empty());
}

TEST(WindowResults, SeveralRowsSelectedGoTogetherAndALongListClearedComesBackWithCtrlZ) {
    EngineRig rig;
    rig.Start();
    rig.List({"A", "B", "C", "D", "E", "F"});
    // Clicking row 2, then Control-clicking rows 4 and 5, selects B, D and E, which go together.
    rig.ClickRow(2);
    rig.ClickRow(4, Qt::ControlModifier);
    rig.ClickRow(5, Qt::ControlModifier);
    rig.Key(Qt::Key_Delete);
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"A", "C", "F"}));
    // Clicking row 1 and Shift-clicking row 2 selects A and C, leaving F.
    rig.ClickRow(1);
    rig.ClickRow(2, Qt::ShiftModifier);
    rig.Key(Qt::Key_Delete);
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"F"}));

    struct Case {
        const char* what;
        int rows;
        bool changedSince;
        bool comesBack;
    };
    // Only a list longer than kMostRowsClearedForGood comes back: one of exactly that many does
    // not, nor a long one changed after the clear.
    for (const Case& c : {Case{"a long list", kMostRowsClearedForGood + 5, false, true},
                          Case{"a short list", kMostRowsClearedForGood, false, false},
                          Case{"a long list changed since", kMostRowsClearedForGood + 5, true, false}}) {
        SCOPED_TRACE(c.what);
        // Empties the list through the context, not the button, so each case starts from nothing.
        rig.form().ListView1->Clear();
        std::vector<std::string> rows;
        for (int i = 1; i <= c.rows; ++i) rows.push_back("/w/" + std::to_string(i) + ".xls");
        rig.List(rows);
        // A status on row 2 shows that Ctrl+Z brings back statuses as well as paths.
        rig.form().ListView1->SetStatus(2, {RowOutcomeKind::Changed, "Changed"});
        QTest::mouseClick(rig.window->PushButton5, Qt::LeftButton);
        EXPECT_EQ(rig.form().ListView1->Count(), 0);
        if (c.changedSince) {
            // Adding and removing a row leaves the list empty again but counts as a change, so
            // nothing comes back.
            rig.List({"/w/new.xls"});
            rig.form().ListView1->Remove(1);
        }
        rig.Key(Qt::Key_Z, Qt::ControlModifier);
        if (!c.comesBack) {
            EXPECT_EQ(rig.form().ListView1->Count(), 0);
            continue;
        }
        EXPECT_EQ(rig.Rows(), rows);
        EXPECT_EQ(rig.form().ListView1->Status(2).kind, RowOutcomeKind::Changed);
        EXPECT_EQ(rig.Header().toStdString(), ListHeaderCaption(c.rows));
        // Once only: the list has changed since.
        rig.Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(rig.Rows(), rows);
    }
    EXPECT_TRUE(rig.prompts.shown.empty());
}

TEST(WindowResults, TheMacroListTellsAPropertysKindsApartAndShowsTwentyEntriesWithoutScrolling) {
    EngineRig rig;
    rig.Start();
    EXPECT_FALSE(rig.window->PushButton2->isEnabled());  // "View Code" with nothing to view
    rig.ChooseMacroBook(kSampleMacroBook);
    EXPECT_TRUE(rig.window->PushButton2->isEnabled());
    // A property's Get and Let share one name; the caption adds the kind so the two entries
    // differ.
    EXPECT_EQ(rig.window->Combo1->itemText(3), "WorkbookAuthor (Get)");
    EXPECT_EQ(rig.window->Combo1->itemText(4), "WorkbookAuthor (Let)");
    EXPECT_EQ(rig.window->Combo1->itemText(0), "AutoFitAllColumns");
    // Found by its name, as the command line finds it.
    EXPECT_EQ(rig.form().Combo1->List(4), "WorkbookAuthor");
    // The kind is in the caption only; List(4) gives the bare name.
    EXPECT_EQ(rig.form().Combo1->ItemCaption(4), "WorkbookAuthor (Let)");

    rig.form().Combo1->Clear();
    // Twenty entries; a scrollbar maximum of 0 means the popup shows them all without scrolling.
    for (int i = 1; i <= 20; ++i) rig.form().Combo1->AddItem("Macro" + std::to_string(i));
    rig.window->Combo1->showPopup();
    QApplication::processEvents();
    auto* view = rig.window->Combo1->view();
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    rig.window->Combo1->hidePopup();

    // A workbook without procedures in its standard modules says so, and leaves
    // nothing to view.
    rig.ChooseMacroBook(Fixture("no-vba/empty.xls"));
    EXPECT_FALSE(rig.window->PushButton2->isEnabled());
    ASSERT_FALSE(rig.prompts.shown.empty());
    EXPECT_EQ(rig.prompts.shown.back().text,
              MacroListEmptyMessage(Fixture("no-vba/empty.xls"), kNoStandardModuleProcedures));
}

std::vector<Form3*> OpenHelpWindows() {
    // Keeps only visible help windows among the top-level widgets, so a closed one not yet deleted
    // is left out.
    std::vector<Form3*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<Form3*>(widget); window && window->isVisible()) windows.push_back(window);
    return windows;
}

TEST(WindowResults, F1OpensTheHelpWindowWhichFitsTheScreenAndEscapeClosesIt) {
    EngineRig rig;
    rig.Start();
    rig.window->activateWindow();
    // The F1 key must reach the main window, so the test waits until it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.window.get()));
    QTest::keyClick(rig.window.get(), Qt::Key_F1);
    auto windows = OpenHelpWindows();
    ASSERT_EQ(windows.size(), 1u);
    Form3* help = windows[0];
    // On a free area of 1920 by 1040 the help window may be at most 1728 wide and 936 high; the
    // integer division rounds down.
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_LE(help->width(), room.width() * 9 / 10);
    EXPECT_LE(help->height(), room.height() * 9 / 10);
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    QTest::keyClick(help, Qt::Key_Escape);
    // Delivers pending deferred deletions, so a help window whose deletion Escape scheduled is
    // gone before the count.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OpenHelpWindows().empty());
    EXPECT_TRUE(rig.prompts.shown.empty());
}

}  // namespace
}  // namespace tolvarin
