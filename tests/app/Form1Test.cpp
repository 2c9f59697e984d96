/*
 * Drives the real main window offscreen through Form1Rig and checks its controls, captions, layout
 * and the Form_Load start-up sequence against the rig's recording doubles. Each test makes a fresh
 * rig, so settings, prompts, shell calls and the endProgram count start empty. Load runs Build and
 * then Form_Load, and Show waits until the window is exposed, which geometry, pointer and keyboard
 * checks need. Start-up is checked step by step: a failing step is reported through the prompts
 * double and the later steps still run, and the case with no spreadsheet application ends the
 * program only after every other step. The later tests cover pointer states, closing with other
 * windows open, the read-only path box, the list column's width and the Tab order.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "app/Form1TestKit.h"
#include "app/StartUp.h"
#include "base/ErrorReport.h"
#include "platform/ui/qt/Form2.h"
#include "app/MacroWindows.h"

namespace tolvarin {
namespace {

using testing::Form1Rig;

// The location text carried by every start-up error report; ErrorReportText pairs it with a step
// number, so reports from Form_Load must match it exactly, trailing space included.
const std::string kLoad = "in Pellquist2021/08/31.Form1.Form_Load ";

TEST(Form1, HasEveryControlWithItsCaption) {
    // Build without Form_Load, so these checks see the controls and captions as constructed,
    // before any start-up step has run.
    Form1Rig rig;
    rig.Build();
    Form1& w = *rig.window;
    const std::vector<std::pair<const char*, const char*>> buttons = {
        {"PushButton1", "..."},
        {"PushButton2", "View Code"},
        {"PushButton3", "Add Excel File(s)"},
        {"PushButton4", "Help"},
        {"PushButton5", "Clear List"},
        {"PushButton6", "Add All Excel File(s) In Folder"},
        {"PushButton7", "&Start Tolvarin"},
        {"PushButton8", "Load Sample/Example Files"},
    };
    for (const auto& [name, caption] : buttons) {
        // Lookup is by object name; the ASSERT ends the test on a missing button before its text
        // is read.
        auto* button = w.findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text().toStdString(), caption);
    }
    EXPECT_EQ(w.findChild<QGroupBox*>("Frame1")->title(), "Macro Location");
    EXPECT_EQ(w.findChild<QLabel*>("Label1")->text(), "Excel File:");
    EXPECT_EQ(w.findChild<QLabel*>("Label2")->text(), "Macro:");
    EXPECT_NE(w.findChild<QLineEdit*>("Text1"), nullptr);
    EXPECT_NE(w.findChild<QComboBox*>("Combo1"), nullptr);
    EXPECT_EQ(w.findChild<QTreeWidget*>("ListView1")->toolTip().toStdString(),
              "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to "
              "reveal full names.");
    // "Help" is no part of the macro frame; it sits above it.
    EXPECT_FALSE(w.Frame1->isAncestorOf(w.PushButton4));
    // The macro frame lies below the list, and the list grows with the window.
    rig.Show();
    EXPECT_LT(w.PushButton4->geometry().bottom(), w.Frame1->geometry().top());
    EXPECT_GT(w.PushButton4->geometry().top(), w.ListView1->geometry().bottom());
    const int listHeight = w.ListView1->height();
    EXPECT_LT(w.ListView1->geometry().bottom(), w.Frame1->geometry().top());
    // Both sides grow by 200 pixels; the list must take more than 150 of the extra height, so the
    // growth goes mostly to the list rather than the frame.
    w.resize(w.width() + 200, w.height() + 200);
    // Lets the layout apply the resize before the new height is read.
    QApplication::processEvents();
    EXPECT_GT(w.ListView1->height(), listHeight + 150);
}

TEST(Form1, LoadSetsCaptionTitleIconAndTheOneColumn) {
    Form1Rig rig;
    rig.Load();
    Form1& w = *rig.window;
    EXPECT_EQ(w.windowTitle(), "Tolvarin");
    EXPECT_EQ(rig.prompts.ApplicationTitle(), "Tolvarin");
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.List().ColumnCount(), 1);
    EXPECT_EQ(w.ListView1->columnCount(), 1);
    EXPECT_FALSE(w.ListView1->isHeaderHidden());
    EXPECT_EQ(w.ListView1->headerItem()->text(0), "Excel File(s)");
    // 7000 twips in pixels, at 1440 twips per inch; at 96 dpi this is 7000 × 96 / 1440 = 466.67,
    // rounded to 467.
    const int expected = static_cast<int>(std::lround(7000 * w.ListView1->logicalDpiX() / 1440.0));
    EXPECT_EQ(w.ListView1->columnWidth(0), expected);
    EXPECT_EQ(w.List().Count(), 0);
    EXPECT_TRUE(rig.prompts.shown.empty());
    EXPECT_EQ(rig.endProgramCalls, 0);
}

TEST(Form1, WithoutDataFilesStartsInDesignColoursWithoutReport) {
    Form1Rig rig;
    // Load with no folder uses the rig's empty temporary folder, so no skin or pointer picture can
    // be found.
    rig.Load();
    EXPECT_FALSE(rig.window->Skin().Loaded());
    EXPECT_TRUE(rig.window->styleSheet().isEmpty());
    EXPECT_FALSE(rig.window->autoFillBackground());
    EXPECT_TRUE(rig.prompts.Reports().empty());
    // Without the hand picture the custom state shows the arrow.
    rig.window->Pointer().SetMousePointer(ui::kPointerCustom);
    EXPECT_EQ(rig.window->cursor().shape(), Qt::ArrowCursor);
}

TEST(Form1, WithDataFilesAppliesSkinAndHandPointer) {
    Form1Rig rig;
    // The build folder holds the data files, so the skin and the hand pointer load.
    rig.Load(testing::BuildProgramFolder());
    ui::SkinFramework& skin = rig.window->Skin();
    ASSERT_TRUE(skin.Loaded());
    // Only the lowest bit of Options is checked.
    EXPECT_EQ(skin.Options() & 1, 1);
    EXPECT_TRUE(skin.Property5());
    EXPECT_TRUE(skin.Property10());
    EXPECT_FALSE(rig.window->styleSheet().isEmpty());
    rig.window->Pointer().SetMousePointer(ui::kPointerCustom);
    EXPECT_EQ(rig.window->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(rig.window->cursor().pixmap().width(), 32);
    EXPECT_TRUE(rig.prompts.Reports().empty());

    // The check box in the frame shows the frame's colour, as its labels do, and no
    // band of the window's own.
    rig.window->resize(1000, 600);
    rig.window->show();
    QApplication::processEvents();
    // Check1's geometry is read against the frame's image, so the check assumes the check box is a
    // direct child of Frame1.
    const QImage frame = rig.window->Frame1->grab().toImage();
    const QRect box = rig.window->Check1->geometry();
    // One pixel inside the check box's right end, the other just below the box; equal colour names
    // mean the control paints no band of its own.
    const QColor beside = frame.pixelColor(box.right() - 2, box.top() + 2);
    const QColor frameFace = frame.pixelColor(box.right() - 2, box.bottom() + 3);
    EXPECT_EQ(beside.name().toStdString(), frameFace.name().toStdString());
    int boxOutline = 0;  // the box to tick is still drawn
    // Scans a square at the box's left end, as wide as the box is high, counting pixels whose
    // lightness differs from the frame's by more than 24; more than 20 such pixels means the tick
    // box is drawn.
    for (int x = box.left(); x < box.left() + box.height(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
            boxOutline += std::abs(frame.pixelColor(x, y).lightness() - frameFace.lightness()) > 24;
    EXPECT_GT(boxOutline, 20);
}

TEST(Form1, FailingStepsAreReportedAndTheSequenceGoesOn) {
    // A damaged pointer picture (106) and an unreadable setting (108): two reports in
    // step order, and every later step still runs.
    QTemporaryDir folder;
    // A text file under the hand-pointer picture's name makes the picture step fail instead of
    // being skipped.
    QFile broken(folder.filePath("HAND-M.CUR"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    Form1Rig rig;
    // Every Get of "Snapshot" now throws, which is the step reported as 108.
    rig.settings.failingKey = "Snapshot";
    rig.Load(folder.path().toStdString());
    const auto reports = rig.prompts.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], ErrorReportText("Invalid picture", kLoad, 106));
    EXPECT_EQ(reports[1], ErrorReportText("Settings store unreadable", kLoad, 108));
    // The failed read counts as empty: the samples are recorded.
    EXPECT_EQ(rig.settings.savedKeys, std::vector<std::string>{"Snapshot"});
    EXPECT_EQ(rig.window->windowTitle(), "Tolvarin");
    EXPECT_EQ(rig.prompts.ApplicationTitle(), "Tolvarin");
    EXPECT_EQ(rig.window->ListView1->headerItem()->text(0), "Excel File(s)");
}

TEST(Form1, SamplesAreRecordedWhileTheSnapshotIsEmpty) {
    // nullptr leaves the key absent, "" stores an empty text, and a non-empty text means samples
    // are already recorded, so no Save happens.
    const std::vector<std::pair<const char*, bool>> cases = {{nullptr, true}, {"", true}, {"x1y2", false}};
    for (const auto& [stored, records] : cases) {
        Form1Rig rig;
        if (stored) rig.settings.values["Snapshot"] = stored;
        rig.Load();
        EXPECT_EQ(rig.settings.savedKeys.size(), records ? 1u : 0u) << (stored ? stored : "absent");
    }
}

TEST(Form1, HomePageOpensOnlyOnADrawOfSeven) {
    // The draws mark a half-open band: 0.059999 and 0.07 stay closed while 0.06 and 0.069999 open,
    // so the page opens only for draws in [0.06, 0.07).
    const std::vector<std::pair<double, bool>> draws = {
        {0.0, false}, {0.059999, false}, {0.06, true}, {0.069999, true}, {0.07, false}, {0.999999, false}};
    for (const auto& [draw, opens] : draws) {
        Form1Rig rig;
        rig.draw = draw;
        rig.Load();
        if (opens)
            EXPECT_EQ(rig.shell.addresses, std::vector<std::string>{kHomePageAddress}) << draw;
        else
            EXPECT_TRUE(rig.shell.addresses.empty()) << draw;
    }
}

TEST(Form1, AppTitleCutsTheLastWordAndKeepsOneWordNames) {
    EXPECT_EQ(AppTitleFor("Tolvarin"), "Tolvarin");
    EXPECT_EQ(AppTitleFor("Tolvarin Macro Adder"), "Tolvarin Macro");
    // Eleven words come back as six, so the cut takes more than the last word once a name is long.
    EXPECT_EQ(AppTitleFor("Tolvarin adds one macro to many workbooks in a single run"),
              "Tolvarin adds one macro to many");
}

TEST(Form1, PointerOverButtonsFrameAndBackground) {
    Form1Rig rig;
    rig.Load(testing::BuildProgramFolder());
    rig.Show();
    Form1& w = *rig.window;
    auto& pointer = w.Pointer();
    for (QPushButton* button : {w.PushButton1, w.PushButton2, w.PushButton3, w.PushButton4, w.PushButton5,
                                w.PushButton6, w.PushButton7, w.PushButton8}) {
        // Before each button, the pointer is moved over the list and reset to default, so a custom
        // state can only come from entering the button.
        QTest::mouseMove(&w, w.mapFromGlobal(w.ListView1->mapToGlobal(QPoint(5, 5))));
        pointer.SetMousePointer(ui::kPointerDefault);
        QTest::mouseMove(button, button->rect().center());
        EXPECT_EQ(pointer.MousePointer(), ui::kPointerCustom) << button->objectName().toStdString();
    }
    // The frame's own background, left of its first label.
    const QPoint frameSpot(2, w.Frame1->height() / 2);
    ASSERT_EQ(w.Frame1->childAt(frameSpot), nullptr);
    QTest::mouseMove(w.Frame1, frameSpot);
    EXPECT_EQ(pointer.MousePointer(), ui::kPointerDefault);
    QTest::mouseMove(w.PushButton7, w.PushButton7->rect().center());
    EXPECT_EQ(pointer.MousePointer(), ui::kPointerCustom);
    // The window's bottom-left corner, checked below to be bare background.
    const QPoint background(2, w.height() - 2);
    ASSERT_EQ(w.childAt(background), nullptr);
    QTest::mouseMove(&w, background);
    EXPECT_EQ(pointer.MousePointer(), ui::kPointerDefault);

    // In the busy state no move over buttons, frame, background or list changes the state, and the
    // window shows the wait cursor.
    pointer.SetMousePointer(ui::kPointerBusy);
    QTest::mouseMove(w.PushButton3, w.PushButton3->rect().center());
    QTest::mouseMove(w.Frame1, frameSpot);
    QTest::mouseMove(&w, background);
    QTest::mouseMove(w.ListView1->viewport(), QPoint(5, 5));
    EXPECT_EQ(pointer.MousePointer(), ui::kPointerBusy);
    EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
}

TEST(Form1, ClosingEndsTheProgramAndClosesTheOtherWindows) {
    Form1Rig rig;
    rig.Load();
    rig.Show();
    // Opens one other top-level window, which closing the main window must hide.
    rig.window->Context().ShowMacroAccessHelp();
    auto otherWindows = [&] {
        int visible = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget != rig.window.get() && widget->isVisible()) ++visible;
        return visible;
    };
    ASSERT_EQ(otherWindows(), 1);
    rig.window->close();
    // endProgram runs exactly once, and closing asks the user nothing.
    EXPECT_EQ(rig.endProgramCalls, 1);
    EXPECT_EQ(otherWindows(), 0);
    EXPECT_TRUE(rig.prompts.shown.empty());
}

TEST(Form1, WithoutExcelTheLastStartUpStepTellsTheUserAndEndsTheProgram) {
    Form1Rig rig;
    // CreateApplication always throws, so the step that starts the spreadsheet application fails.
    rig.excel = std::make_shared<testing::NoExcel>();
    // Build only, so EndProgram can be replaced before Form_Load runs.
    rig.Build();
    // What the window holds when the program ends: every other step has run before.
    int ended = 0;
    std::string title;
    int columns = -1;
    std::size_t boxes = 0;
    // Replaces the context's EndProgram after Build, so the rig's counter stays at zero and the
    // lambda records what the window held at the moment the program ended.
    rig.window->Context().EndProgram = [&] {
        ++ended;
        title = rig.window->windowTitle().toStdString();
        columns = rig.window->List().ColumnCount();
        boxes = rig.prompts.shown.size();
    };
    rig.window->Form_Load();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(title, "Tolvarin");
    EXPECT_EQ(columns, 1);
    ASSERT_EQ(boxes, 1u);
    // rfind at position 0 returning 0 means the message starts with this text.
    EXPECT_EQ(rig.prompts.shown[0].text.rfind("Error 842001. A normal instance of Excel could not be created.", 0), 0u);
    // The failure is shown as a message box of its own, not as a step error report.
    EXPECT_TRUE(rig.prompts.Reports().empty());
}

TEST(Form1, ClosingWhileTheCodeWindowIsOpenClosesBoth) {
    Form1Rig rig;
    rig.Load();
    rig.Show();
    Form1& w = *rig.window;
    // One macro name and its code, so View Code has something to open.
    w.Context().Combo1->AddItem("Hello");
    w.Context().Combo1->SetListIndex(0);
    w.Context().MacroCodes = {"Sub Hello()\r\nEnd Sub"};
    auto codeWindows = [] {
        int open = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (dynamic_cast<Form2*>(widget) && widget->isVisible()) ++open;
        return open;
    };
    int openBefore = -1, openAfter = -1;
    // The click below opens the modal code window and returns only once it closes; the zero-delay
    // timer runs inside that modal loop, where it counts the windows, closes the main one and
    // counts again.
    QTimer::singleShot(0, [&] {
        openBefore = codeWindows();
        w.close();
        openAfter = codeWindows();
        // A code window left open would hold the test in its modal loop.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (dynamic_cast<Form2*>(widget) && widget->isVisible()) widget->close();
    });
    // Returns only after the timer's lambda has closed every code window.
    QTest::mouseClick(w.PushButton2, Qt::LeftButton);
    EXPECT_EQ(openBefore, 1);
    EXPECT_EQ(openAfter, 0);
    EXPECT_EQ(rig.endProgramCalls, 1);
    EXPECT_TRUE(rig.prompts.shown.empty());
}

TEST(Form1, TheMacroWorkbookPathCanBeSelectedAndCopiedButNotTyped) {
    Form1Rig rig;
    rig.Load();
    rig.Show();
    Form1& w = *rig.window;
    w.Context().Text1->SetText("/macros/Book1.xls");
    QTest::mouseClick(w.Text1, Qt::LeftButton);
    // Typing, Backspace, Delete and pasting must all leave the text as set.
    QTest::keyClicks(w.Text1, "/other/Book2.xls");
    QTest::keyClick(w.Text1, Qt::Key_Backspace);
    QTest::keyClick(w.Text1, Qt::Key_Home);
    QTest::keyClick(w.Text1, Qt::Key_Delete);
    QTest::keyClick(w.Text1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.Context().Text1->Text(), "/macros/Book1.xls");
    QTest::keyClick(w.Text1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.Text1->selectedText(), "/macros/Book1.xls");
    // Cleared first, so the clipboard's text can only come from Ctrl+C.
    QApplication::clipboard()->clear();
    QTest::keyClick(w.Text1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "/macros/Book1.xls");
}

TEST(Form1, TheColumnStartsAt7000TwipsAndNeverEndsShortOfTheList) {
    Form1Rig rig;
    rig.Load();
    rig.Show();
    Form1& w = *rig.window;
    QTreeWidget* list = w.ListView1;
    // The column's starting width in pixels, 467 at 96 dpi.
    const int start = static_cast<int>(std::lround(7000 * list->logicalDpiX() / 1440.0));
    const std::string path = "/home/user/Documents/Quarterly reports/2026/Region North/Sales summary.xlsm";
    w.List().Add(path);
    // The row's tooltip holds the full path, however narrow the column.
    EXPECT_EQ(list->topLevelItem(0)->toolTip(0).toStdString(), path);

    w.resize(1400, 700);
    QApplication::processEvents();
    // With a viewport wider than the start width, the column is stretched to reach the list's
    // edge.
    ASSERT_GT(list->viewport()->width(), start);
    EXPECT_EQ(list->columnWidth(0), list->viewport()->width());

    w.resize(420, 500);
    QApplication::processEvents();
    // With a narrower viewport, the column keeps its start width and runs past the edge.
    ASSERT_LT(list->viewport()->width(), start);
    EXPECT_EQ(list->columnWidth(0), start);

    // The divider dragged past the list's edge stays where the user left it.
    list->header()->resizeSection(0, start + 300);
    QApplication::processEvents();
    EXPECT_EQ(list->columnWidth(0), start + 300);
    // Dragged short of the edge, the column still reaches it.
    w.resize(1400, 700);
    QApplication::processEvents();
    // A drag to 100 pixels, short of the edge, is widened back to the viewport's width.
    list->header()->resizeSection(0, 100);
    QApplication::processEvents();
    EXPECT_EQ(list->columnWidth(0), list->viewport()->width());
}

// Every control in Tab order, from the start button round to the start button again.
std::vector<QWidget*> TabOrder(Form1& w) {
    // Fourteen entries: after Check1 the focus wraps to PushButton7 and then ListView1, so the
    // last two check that the order closes into a loop.
    return {w.PushButton7, w.ListView1,   w.PushButton3, w.PushButton6, w.PushButton5, w.PushButton8, w.PushButton4,
            w.Text1,       w.PushButton1, w.Combo1,      w.PushButton2, w.Check1,      w.PushButton7, w.ListView1};
}

TEST(Form1, KeyboardAloneReachesEveryControlAndTheFocusAlwaysShows) {
    // With and without the skin: the shipped look and the plain one.
    for (const std::string& folder : {testing::BuildProgramFolder(), std::string()}) {
        SCOPED_TRACE(folder.empty() ? "without the skin" : "with the skin");
        Form1Rig rig;
        rig.Load(folder);
        rig.Show();
        Form1& w = *rig.window;
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.Context().Combo1->AddItem("Hello");
        w.List().Add("/data/a.xls");
        const std::vector<QWidget*> order = TabOrder(w);
        // Focus marks show once the keyboard has moved the focus, as on every desktop.
        order[0]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(order[0], Qt::Key_Tab);
        for (std::size_t i = 2; i < order.size(); ++i) {
            QWidget* from = QApplication::focusWidget();
            ASSERT_EQ(from, order[i - 1]) << i;
            // Focus shows: the control looks different with the focus than without it.
            const QImage focused = from->grab().toImage();
            QTest::keyClick(from, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), order[i]) << from->objectName().toStdString();
            EXPECT_NE(from->grab().toImage(), focused) << from->objectName().toStdString();
        }
        // The list's row is chosen and removed with keys alone.
        QTest::keyClick(w.ListView1, Qt::Key_Space);
        QTest::keyClick(w.ListView1, Qt::Key_Delete);
        EXPECT_EQ(w.List().Count(), 0);
        // Alt+S starts a run: with the list empty it says so.
        QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
        // Waits up to 100 × 10 ms, because the button's animated click sends its prompt only after
        // a delay.
        for (int wait = 0; wait < 100 && rig.prompts.shown.empty(); ++wait) QTest::qWait(10);  // the button's click animation
        ASSERT_EQ(rig.prompts.shown.size(), 1u);
        EXPECT_EQ(rig.prompts.shown[0].text, "You forgot to add Excel file(s)");
    }
}

}  // namespace
}  // namespace tolvarin
