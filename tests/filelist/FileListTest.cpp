/*
 * Tests the file list's path cleanup, row removal, Clear List, and carrying a row by pressing and
 * dragging it. A carried row swaps with each row it lands on and keeps travelling while it is held
 * at a viewport edge. Most tests drive the real main window through Form1Rig with QTest mouse and
 * key events, and read the carried row from ListEvents().DragItemIndex(). Row indices in List(),
 * RowCentre and DragItemIndex are 1-based, with 0 meaning no carried row. The edge behaviour is
 * checked twice: RowToRevealAfterSwap and a hand-fired timer give exact results on plain controls,
 * while the window tests scroll a 60-row list and check order and travel.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QPushButton>
#include <QScrollBar>

#include "platform/ui/qt/FileListEvents.h"
#include "app/Form1TestKit.h"
#include "base/ErrorReport.h"
#include "filelist/DragAndDrop.h"
#include "filelist/FileList.h"
#include "platform/ui/PlainControls.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

using testing::Form1Rig;

// In backslash paths each doubled pair becomes one backslash except a leading UNC pair. For
// example, three backslashes after "C:" become two: the pair collapses to one and the lone
// backslash stays.
TEST(CollapseDoubleBackslashes, BackslashPaths) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(C:\\Data\\a.xls)", R"(C:\Data\a.xls)"},
        {R"(\\\\server\share\a.xls)", R"(\\server\share\a.xls)"},
        {R"(\\server\share\\a.xls)", R"(\\server\share\a.xls)"},
        {R"(\dir\a.xls)", R"(\\dir\a.xls)"},
        {R"(C:\\\a.xls)", R"(C:\\a.xls)"},
        {R"(C:\\\\a.xls)", R"(C:\\a.xls)"},
        {R"(\\\)", R"(\\)"},
        {"", ""},
        {"plain.xls", "plain.xls"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(CollapseDoubleBackslashes(input), expected) << input;
}

// In paths that use slashes, backslashes are part of names and stay as they are; only runs of
// slashes shrink, so "/data///a.xls" keeps two.
TEST(CollapseDoubleBackslashes, SlashPathsKeepBackslashesInNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/data//a.xls", "/data/a.xls"},
        {"//a.xls", "/a.xls"},       // a root folder joined to a name
        {"////srv/a.xls", "/srv/a.xls"},
        {"/data///a.xls", "/data//a.xls"},
        {"data//a.xls", "data/a.xls"},
        {R"(/home/u/a\\b.xls)", R"(/home/u/a\\b.xls)"},
        {R"(/home/u/\\x.xls)", R"(/home/u/\\x.xls)"},
        {"/", "/"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(CollapseDoubleBackslashes(input), expected) << input;
}

// The real window also keeps duplicates, one tree item per dropped path.
TEST(FileList, SameRowTwiceGivesTwoRows) {
    // The same file dropped twice on the main window's list.
    Form1Rig rig;
    rig.Load();
    ListView1_OLEDragDrop(rig.window->Context(), {"/data/a.xls", "/data/a.xls"});
    QTreeWidget* tree = rig.window->ListView1;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "/data/a.xls");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "/data/a.xls");
}

// The window is shown so QTest clicks land on laid-out rows, and the program folder is built for
// the gestures to use.
struct ListOnWindow : ::testing::Test {
    Form1Rig rig;
    void SetUp() override {
        rig.Load(testing::BuildProgramFolder());
        rig.Show();
    }
    QWidget* Viewport() { return rig.window->ListView1->viewport(); }
    void ClickRow(int index) { QTest::mouseClick(Viewport(), Qt::LeftButton, {}, rig.RowCentre(index)); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(rig.window->ListView1, key, modifiers);
    }
};

// The trace is: Delete on B leaves A C D E; Shift+Delete on A leaves C D E; Ctrl+Delete on D
// leaves C E. Backspace and X then remove nothing.
TEST_F(ListOnWindow, DeleteRemovesTheSelectedRowInEveryShiftState) {
    rig.AddRows({"A", "B", "C", "D", "E"});
    ClickRow(2);
    Key(Qt::Key_Delete);
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"A", "C", "D", "E"}));
    ClickRow(1);
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    ClickRow(2);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"C", "E"}));
    ClickRow(1);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_X);
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"C", "E"}));
    EXPECT_TRUE(rig.prompts.shown.empty());
}

// The click selects B, and the double-click on the same row removes it.
TEST_F(ListOnWindow, DoubleClickRemovesTheRowUnderThePointer) {
    rig.AddRows({"A", "B", "C"});
    // A double-click arrives as a click, then the second press as a double-click.
    ClickRow(2);
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, rig.RowCentre(2));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"A", "C"}));
}

// Removal is blocked on an empty list and when nothing is selected. A busy pointer blocks Delete,
// double-click and the Clear List button alike.
TEST_F(ListOnWindow, RemovalDoesNothingOnEmptyListWithoutSelectionOrWhileBusy) {
    Key(Qt::Key_Delete);
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(rig.window->List().Count(), 0);

    rig.AddRows({"A", "B"});
    rig.window->ListView1->clearSelection();
    Key(Qt::Key_Delete);
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"A", "B"}));

    ClickRow(1);
    rig.window->Pointer().SetMousePointer(ui::kPointerBusy);
    Key(Qt::Key_Delete);
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, rig.RowCentre(1));
    QTest::mouseClick(rig.window->PushButton5, Qt::LeftButton);
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(rig.prompts.shown.empty());
}

TEST_F(ListOnWindow, ClearListEmptiesTheList) {
    rig.AddRows({"A", "B", "C"});
    QTest::mouseClick(rig.window->PushButton5, Qt::LeftButton);
    EXPECT_EQ(rig.window->List().Count(), 0);
}

// The plain list's Clear throws, and PushButton5_Click reports that failure at step 100 instead of
// letting it escape.
TEST(FileList, ClearListFailureIsReportedAtStep100) {
    struct UnclearableList : ui::PlainListView {
        void Clear() override { throw Failure(91, "Object variable not set"); }
    } list;
    ui::PlainWindowPointer pointer;
    testing::ScriptedPrompts prompts;
    AppContext form;
    form.ListView1 = &list;
    form.Pointer = &pointer;
    form.Prompts = &prompts;
    PushButton5_Click(form);
    EXPECT_EQ(prompts.Reports(), std::vector<std::string>{ErrorReportText(
                                     "Object variable not set", "in Pellquist2021/08/31.Form1.PushButton5_Click ", 100)});
}

// Pressing on a row starts a carry with the custom pointer and the bitmap cursor loaded from the
// program folder. Each move swaps the carried text with the row it lands on, and both the
// selection and DragItemIndex follow it.
TEST_F(ListOnWindow, CarriedRowSwapsWithTheRowItLandsOn) {
    rig.AddRows({"A", "B", "C", "D"});
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, rig.RowCentre(1));
    EXPECT_EQ(rig.window->ListEvents().DragItemIndex(), 1);
    EXPECT_TRUE(rig.window->ListEvents().Dragging());
    EXPECT_EQ(rig.window->ListEvents().ListPointer().MousePointer(), ui::kPointerCustom);
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::BitmapCursor);
    QTest::mouseMove(Viewport(), rig.RowCentre(2));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"B", "A", "C", "D"}));
    EXPECT_EQ(rig.window->List().SelectedIndex(), 2);
    EXPECT_EQ(rig.window->ListEvents().DragItemIndex(), 2);
    // Carrying on moves the same text one row further.
    QTest::mouseMove(Viewport(), rig.RowCentre(3));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"B", "C", "A", "D"}));
    EXPECT_EQ(rig.window->ListEvents().DragItemIndex(), 3);
    QTest::mouseMove(Viewport(), rig.RowCentre(4));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"B", "C", "D", "A"}));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, rig.RowCentre(4));
    EXPECT_FALSE(rig.window->ListEvents().Dragging());
    EXPECT_EQ(rig.window->ListEvents().ListPointer().MousePointer(), ui::kPointerArrow);
    // Released: moves swap nothing.
    QTest::mouseMove(Viewport(), rig.RowCentre(1));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"B", "C", "D", "A"}));
}

// Landing on an equal text is not a swap, so the index stays at 1. In the jump from row 1 to row 4
// over A B A C, A passes B and then stops before the second A at index 2.
TEST_F(ListOnWindow, EqualTextsDoNotSwap) {
    rig.AddRows({"A", "A", "B"});
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, rig.RowCentre(1));
    QTest::mouseMove(Viewport(), rig.RowCentre(2));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"A", "A", "B"}));
    EXPECT_EQ(rig.window->ListEvents().DragItemIndex(), 1);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, rig.RowCentre(2));

    // A row passing several in one move stops before an equal text, as it would
    // moving one row at a time.
    rig.window->List().Clear();
    rig.AddRows({"A", "B", "A", "C"});
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, rig.RowCentre(1));
    QTest::mouseMove(Viewport(), rig.RowCentre(4));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"B", "A", "A", "C"}));
    EXPECT_EQ(rig.window->ListEvents().DragItemIndex(), 2);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, rig.RowCentre(4));
}

// Deleting row 1 leaves DragItemIndex at 0, so a press below the rows carries nothing and the
// moves change nothing. The second half shows that Clear List also leaves nothing carried: the
// index from clicking row 2 is not applied to Y.
TEST_F(ListOnWindow, RemovedCarriedRowIsNeverActedOn) {
    rig.AddRows({"A", "B", "C"});
    ClickRow(1);
    Key(Qt::Key_Delete);
    ASSERT_EQ(rig.window->ListEvents().DragItemIndex(), 0);
    // A press below the rows carries the last clicked row, which is gone.
    const QPoint below(10, Viewport()->height() - 3);
    ASSERT_EQ(rig.window->ListView1->itemAt(below), nullptr);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, below);
    QTest::mouseMove(Viewport(), rig.RowCentre(2));
    QTest::mouseMove(Viewport(), rig.RowCentre(1));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, rig.RowCentre(1));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"B", "C"}));

    ClickRow(2);
    QTest::mouseClick(rig.window->PushButton5, Qt::LeftButton);
    rig.AddRows({"X", "Y"});
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, below);
    QTest::mouseMove(Viewport(), rig.RowCentre(1));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, rig.RowCentre(1));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"X", "Y"}));
    EXPECT_TRUE(rig.prompts.shown.empty());
}

// Without the drag picture the pointer state is still custom but the cursor stays an arrow, and
// carrying still swaps rows.
TEST(FileListGesture, MissingDragPictureLeavesTheArrow) {
    Form1Rig rig;
    rig.Load();  // a program folder without drag.ico
    rig.Show();
    rig.AddRows({"A", "B"});
    QWidget* viewport = rig.window->ListView1->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, rig.RowCentre(1));
    EXPECT_EQ(rig.window->ListEvents().ListPointer().MousePointer(), ui::kPointerCustom);
    EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(viewport, rig.RowCentre(2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rig.RowCentre(2));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"B", "A"}));
    EXPECT_TRUE(rig.prompts.shown.empty());
}

// Moving over the list puts the window pointer back to default unless it is busy.
TEST(FileListGesture, MovingOverTheListResetsTheWindowPointerUnlessBusy) {
    Form1Rig rig;
    rig.Load();
    rig.Show();
    QWidget* viewport = rig.window->ListView1->viewport();
    rig.window->Pointer().SetMousePointer(ui::kPointerCustom);
    QTest::mouseMove(viewport, QPoint(10, 10));
    EXPECT_EQ(rig.window->Pointer().MousePointer(), ui::kPointerDefault);
    rig.window->Pointer().SetMousePointer(ui::kPointerBusy);
    QTest::mouseMove(viewport, QPoint(12, 12));
    EXPECT_EQ(rig.window->Pointer().MousePointer(), ui::kPointerBusy);
}

// In this trace the top band (y below 20) reveals the row above the hit and the bottom band (y 180
// or more) the row below. The result is 0 in the middle, and also 0 when there is no neighbour, as
// with hit 1 at the top or hit 10 of 10 at the bottom.
TEST(FileListGesture, SwapRevealsTheNeighbourOnlyNearTheViewportEdges) {
    struct Case {
        int hit, count, y;
        int reveal;
    };
    // A viewport 200 pixels high with a band of 20 at each edge.
    const std::vector<Case> cases = {
        {5, 10, 0, 4},    {5, 10, 19, 4},  {1, 10, 5, 0},   {5, 10, 20, 0},  {5, 10, 179, 0},
        {5, 10, 180, 6},  {5, 10, 199, 6}, {10, 10, 190, 0}, {9, 10, 190, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowToRevealAfterSwap(c.hit, c.count, c.y, 200, 20), c.reveal) << c.hit << " at " << c.y;
}

// Sixty rows overflow the viewport. Row 1 is carried onto the row under a point 2 pixels above the
// bottom edge, and that landing scrolls the list further. `hit` is measured before the press,
// while the list is still unscrolled.
TEST_F(ListOnWindow, CarryingToTheBottomEdgeScrollsTheNextRowIntoView) {
    std::vector<std::string> rows;
    for (int i = 1; i <= 60; ++i) rows.push_back("row " + std::to_string(i));
    rig.AddRows(rows);
    auto* tree = rig.window->ListView1;
    // A point in the band at the bottom of the viewport, over a row.
    const QPoint edge(rig.RowCentre(1).x(), Viewport()->height() - 2);
    QTreeWidgetItem* under = tree->itemAt(edge);
    ASSERT_NE(under, nullptr);
    const int hit = tree->indexOfTopLevelItem(under) + 1;
    const int scrolled = tree->verticalScrollBar()->value();
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, rig.RowCentre(1));
    QTest::mouseMove(Viewport(), edge);
    EXPECT_EQ(rig.window->List().Text(hit), "row 1");
    EXPECT_GT(tree->verticalScrollBar()->value(), scrolled);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, edge);
}

// Returns "row 1" through "row count", all distinct, so no carry ever stops at an equal text.
std::vector<std::string> NumberedRows(int count) {
    std::vector<std::string> rows;
    for (int i = 1; i <= count; ++i) rows.push_back("row " + std::to_string(i));
    return rows;
}

// Home, End, their Control forms and PageDown must each leave the current item fully inside the
// viewport, and so must forty single Down presses. End then Delete removes row 60, the row shown
// as selected.
TEST_F(ListOnWindow, KeyboardMovesKeepTheCurrentRowInView) {
    rig.AddRows(NumberedRows(60));
    auto* tree = rig.window->ListView1;
    auto inView = [&] {
        const QRect row = tree->visualItemRect(tree->currentItem());
        return Viewport()->rect().contains(row);
    };
    ClickRow(1);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } moves[] = {{Qt::Key_End, {}},       {Qt::Key_Home, {}},     {Qt::Key_End, Qt::ControlModifier},
                 {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_PageDown, {}}, {Qt::Key_PageDown, {}}};
    for (const auto& move : moves) {
        Key(move.key, move.modifiers);
        EXPECT_TRUE(inView()) << "key " << move.key << " row " << rig.window->List().SelectedIndex();
    }
    // Down past the last row in view, one row at a time.
    Key(Qt::Key_Home);
    for (int i = 0; i < 40; ++i) {
        Key(Qt::Key_Down);
        ASSERT_TRUE(inView()) << "row " << rig.window->List().SelectedIndex();
    }
    // Delete removes the row the user sees selected.
    Key(Qt::Key_End);
    Key(Qt::Key_Delete);
    EXPECT_EQ(rig.window->List().Count(), 59);
    EXPECT_EQ(rig.window->List().Text(59), "row 59");
}

// Carries row 1 of a long list down into the bottom edge and holds it there, moving
// the pointer by `step` pixels per event, so the list scrolls under the held button.
// Every event moves only the carried row, onto the row under the pointer at that
// moment, the rows it passes each one up in their order; the highlight stays on the
// carried row.
void CarryIntoTheBottomEdge(Form1Rig& rig, int step) {
    // Cleared because the caller runs this repeatedly on one rig, which already holds rows from
    // earlier runs.
    rig.window->List().Clear();
    rig.AddRows(NumberedRows(60));
    auto* tree = rig.window->ListView1;
    tree->scrollToTop();
    QWidget* viewport = tree->viewport();
    ui::ListView& list = rig.window->List();
    QTest::mousePress(viewport, Qt::LeftButton, {}, rig.RowCentre(1));
    std::vector<QPoint> path;
    const int x = rig.RowCentre(1).x(), bottom = viewport->height() - 2;
    // The path walks from row 1's centre down to just above the bottom in `step`-pixel moves. It
    // then jiggles 30 times near the edge, with x varying by one pixel and y by up to two, so each
    // is a distinct move while the button is held.
    for (int y = rig.RowCentre(1).y(); y < bottom; y += step) path.emplace_back(x, y);
    for (int held = 0; held < 30; ++held) path.emplace_back(x + held % 2, bottom - held % 3);
    for (const QPoint& at : path) {
        // The expected rows are built from the row under the point before the move. `rotate`
        // places the carried text there and shifts every row it passes by one, as in A B C D
        // carried onto index 3 giving B C D A.
        std::vector<std::string> expected = rig.Rows();
        const int carried = rig.window->ListEvents().DragItemIndex();
        QTreeWidgetItem* under = tree->itemAt(at);
        // Nothing is expected to change when no row is under the point or nothing is being
        // carried.
        if (under && carried) {
            const auto from = expected.begin() + (carried - 1);
            const auto to = expected.begin() + tree->indexOfTopLevelItem(under);
            if (to > from) std::rotate(from, from + 1, to + 1);
            else std::rotate(to, from, from + 1);
        }
        QTest::mouseMove(viewport, at);
        ASSERT_EQ(rig.Rows(), expected) << "step " << step << " at y " << at.y();
        const int now = rig.window->ListEvents().DragItemIndex();
        ASSERT_EQ(list.Text(now), "row 1") << "step " << step << " at y " << at.y();
        ASSERT_EQ(list.SelectedIndex(), now) << "step " << step << " at y " << at.y();
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, path.back());
    // Held at the edge, the list scrolled and the row travelled past the first screen.
    EXPECT_GT(tree->verticalScrollBar()->value(), 0) << "step " << step;
    EXPECT_GT(rig.window->ListEvents().DragItemIndex(), 30) << "step " << step;
    // The rows it passed kept their order.
    std::vector<std::string> others = rig.Rows();
    std::erase(others, "row 1");
    const std::vector<std::string> numbered = NumberedRows(60);
    EXPECT_EQ(others, std::vector<std::string>(numbered.begin() + 1, numbered.end())) << "step " << step;
}

// Rows a and b exist only to measure the row height. The steps cover sub-row moves, one row per
// move, and jumps across several rows at once.
TEST_F(ListOnWindow, CarryingWhileTheListScrollsMovesOnlyTheCarriedRow) {
    rig.AddRows({"a", "b"});
    const int rowHeight = rig.RowCentre(2).y() - rig.RowCentre(1).y();
    for (int step : {1, 3, rowHeight, 3 * rowHeight + 1}) CarryIntoTheBottomEdge(rig, step);
}

// Holding the row still at the edge lets the timer carry it on: after 20 intervals it must have
// moved more than five rows. Once released it stays put for five more intervals, and the rows it
// passed keep their order.
TEST_F(ListOnWindow, RowHeldStillAtTheEdgeKeepsTravelling) {
    rig.AddRows(NumberedRows(60));
    auto* tree = rig.window->ListView1;
    const QPoint edge(rig.RowCentre(1).x(), Viewport()->height() - 2);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, rig.RowCentre(1));
    QTest::mouseMove(Viewport(), edge);
    const int arrived = rig.window->ListEvents().DragItemIndex();
    const int scrolled = tree->verticalScrollBar()->value();
    // No move at all while the time passes.
    QTest::qWait(20 * kEdgeCarryIntervalMs);
    const int now = rig.window->ListEvents().DragItemIndex();
    EXPECT_GT(now, arrived + 5);
    EXPECT_GT(tree->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(rig.window->List().Text(now), "row 1");
    EXPECT_EQ(rig.window->List().SelectedIndex(), now);
    // The next move carries it on from where it travelled to.
    QTest::mouseMove(Viewport(), QPoint(edge.x(), edge.y() - 1));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, QPoint(edge.x(), edge.y() - 1));
    const int released = rig.window->ListEvents().DragItemIndex();
    EXPECT_GE(released, now);
    QTest::qWait(5 * kEdgeCarryIntervalMs);
    EXPECT_EQ(rig.window->ListEvents().DragItemIndex(), released);
    std::vector<std::string> others = rig.Rows();
    std::erase(others, "row 1");
    const std::vector<std::string> numbered = NumberedRows(60);
    EXPECT_EQ(others, std::vector<std::string>(numbered.begin() + 1, numbered.end()));
    EXPECT_TRUE(rig.prompts.shown.empty());
}

// The hold at an edge, played with a timer that ticks when told: a viewport of 100
// pixels with rows 10 high.
TEST(FileListGesture, HoldAtAnEdgeCarriesOnUntilTheListEnds) {
    // `drag` and `hit` are 1-based rows, and `y` is the pointer's place in a 100-pixel viewport
    // with 10-pixel rows.
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        int drag, hit, y;
        int ticks;
        std::vector<std::string> expected;
        bool timerLeftRunning;
    };
    const std::vector<Case> cases = {
        {"bottom edge to the end", {"a", "b", "c", "d", "e"}, 1, 2, 95, 10, {"b", "c", "d", "e", "a"}, false},
        {"top edge towards the start", {"a", "b", "c", "d", "e"}, 5, 4, 3, 2, {"a", "e", "b", "c", "d"}, true},
        {"middle of the list: no hold", {"a", "b", "c", "d"}, 1, 2, 50, 3, {"b", "a", "c", "d"}, false},
        {"below a short list's rows: no hold", {"a", "b"}, 1, 0, 95, 3, {"a", "b"}, false},
        {"stops before an equal text", {"a", "b", "c", "a", "d"}, 1, 2, 95, 5, {"b", "c", "a", "a", "d"}, false},
    };
    for (const Case& c : cases) {
        testing::ScriptedForm f;
        for (const auto& row : c.rows) f.list.Add(row);
        ui::PlainRepeatingTimer timer;
        const ui::ListEventHandlers handlers = FileListEventHandlers(f.form, timer);
        f.list.Select(c.drag);
        // CarryOnto swaps the row once and, at an edge, starts the timer; each Fire then carries
        // it one row further. For the first case, a onto b gives b a c d e, and the ticks carry a
        // to the end, where the timer stops. The top case, two ticks from row 4, leaves a e b c d
        // with the timer still running. In the equal-text case, one tick gives b c a a d and the
        // next is refused, so the timer stops.
        handlers.CarryOnto(c.drag, c.hit, c.y, 100, 10);
        for (int tick = 0; tick < c.ticks; ++tick) timer.Fire();
        EXPECT_EQ(f.list.Rows(), c.expected) << c.what;
        EXPECT_EQ(timer.Active(), c.timerLeftRunning) << c.what;
        // EndCarry stops the timer in every case, including the one still running.
        handlers.EndCarry();
        EXPECT_FALSE(timer.Active()) << c.what;
        EXPECT_TRUE(f.prompts.shown.empty()) << c.what;
    }
}

// CarryThrough returns the index where the row ends up: 1 to 4 gives 4 with b c d a, and 4 to 2
// gives 2 with b a c d. Each row's status moves with its text.
TEST(FileListGesture, StatusesTravelWithTheirRows) {
    testing::ScriptedForm f;
    for (const char* row : {"a", "b", "c", "d"}) f.list.Add(row);
    for (int row = 1; row <= 4; ++row) f.list.SetStatus(row, {ui::RowOutcomeKind::Changed, "status of " + f.list.Text(row)});
    EXPECT_EQ(CarryThrough(f.list, 1, 4), 4);
    EXPECT_EQ(f.list.Rows(), (std::vector<std::string>{"b", "c", "d", "a"}));
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(f.list.Status(row).text, "status of " + f.list.Text(row));
    EXPECT_EQ(CarryThrough(f.list, 4, 2), 2);
    EXPECT_EQ(f.list.Rows(), (std::vector<std::string>{"b", "a", "c", "d"}));
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(f.list.Status(row).text, "status of " + f.list.Text(row));
}

}  // namespace
}  // namespace tolvarin
