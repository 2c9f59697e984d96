#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>

#include "app/Form1TestKit.h"
#include "base/ErrorReport.h"
#include "filelist/FileList.h"
#include "platform/ui/PlainControls.h"

namespace tolvarin {
namespace {

using testing::Form1Rig;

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

TEST(FileList, SameRowTwiceGivesTwoRows) {
    ui::PlainListView list;
    list.Add("/a.xls");
    list.Add("/a.xls");
    EXPECT_EQ(list.Count(), 2);
}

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

TEST_F(ListOnWindow, DoubleClickRemovesTheRowUnderThePointer) {
    rig.AddRows({"A", "B", "C"});
    // A double-click arrives as a click, then the second press as a double-click.
    ClickRow(2);
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, rig.RowCentre(2));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"A", "C"}));
}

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

TEST_F(ListOnWindow, CarriedRowSwapsWithTheRowItLandsOn) {
    rig.AddRows({"A", "B", "C", "D"});
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, rig.RowCentre(1));
    EXPECT_EQ(rig.window->ListEvents().DragItemIndex(), 1);
    EXPECT_TRUE(rig.window->ListEvents().Dragging());
    EXPECT_EQ(rig.window->ListEvents().ListPointer().MousePointer(), ui::kPointerCustom);
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::BitmapCursor);
    QTest::mouseMove(Viewport(), rig.RowCentre(3));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"C", "B", "A", "D"}));
    EXPECT_EQ(rig.window->List().SelectedIndex(), 3);
    EXPECT_EQ(rig.window->ListEvents().DragItemIndex(), 3);
    // Carrying on moves the same text one row further.
    QTest::mouseMove(Viewport(), rig.RowCentre(4));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"C", "B", "D", "A"}));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, rig.RowCentre(4));
    EXPECT_FALSE(rig.window->ListEvents().Dragging());
    EXPECT_EQ(rig.window->ListEvents().ListPointer().MousePointer(), ui::kPointerArrow);
    // Released: moves swap nothing.
    QTest::mouseMove(Viewport(), rig.RowCentre(1));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"C", "B", "D", "A"}));
}

TEST_F(ListOnWindow, EqualTextsDoNotSwap) {
    rig.AddRows({"A", "B", "A"});
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, rig.RowCentre(1));
    QTest::mouseMove(Viewport(), rig.RowCentre(3));
    EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(rig.window->ListEvents().DragItemIndex(), 1);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, rig.RowCentre(3));
}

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

TEST_F(ListOnWindow, CarryingToTheBottomEdgeScrollsTheNextRowIntoView) {
    std::vector<std::string> rows;
    for (int i = 1; i <= 60; ++i) rows.push_back("row " + std::to_string(i));
    rig.AddRows(rows);
    auto* tree = rig.window->ListView1;
    // The last fully visible row sits in the band at the bottom of the viewport.
    int last = 1;
    while (last < 60 && tree->visualItemRect(tree->topLevelItem(last)).bottom() < Viewport()->height()) ++last;
    ASSERT_LT(last, 60);
    const int scrolled = tree->verticalScrollBar()->value();
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, rig.RowCentre(1));
    QTest::mouseMove(Viewport(), rig.RowCentre(last));
    EXPECT_EQ(rig.window->List().Text(last), "row 1");
    EXPECT_GT(tree->verticalScrollBar()->value(), scrolled);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, rig.RowCentre(2));
}

}  // namespace
}  // namespace tolvarin
