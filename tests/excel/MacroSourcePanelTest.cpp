/*
 * Exercises the macro panel's button handlers against a ScriptedForm. In that form a scripted
 * Excel holds two workbooks, the file dialog returns queued answers, and the combo, text box,
 * prompts and shown-code list record what happened. PushButton1_Click chooses a workbook and fills
 * the combo with its procedures, PushButton2_Click shows the selected entry's code, and
 * PushButton4_Click opens the help window. Viewing code needs the list that PushButton1 fills, so
 * those tests load a workbook first. The help test also drives a real Qt main window through
 * Form1Rig and counts the visible Form3 windows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "app/Form1TestKit.h"
#include "platform/ui/qt/Form3.h"
#include "excel/MacroSourcePanel.h"
#include "app/MacroWindows.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

using testing::ScriptedForm;
using excelfile::vbext_ct_StdModule;

// Module M holds two Subs with a blank line between them, and the second keeps an indented body
// line. B.xlsm's single Function shows that a later choice replaces the list.
void AddMacroBooks(ScriptedForm& f) {
    f.excel.files["/m/A.xls"].components = {
        {"M", vbext_ct_StdModule, {"Sub First()", "End Sub", "", "Sub Second()", "  x = 2", "End Sub"}}};
    f.excel.files["/m/B.xlsm"].components = {{"N", vbext_ct_StdModule, {"Function Third()", "End Function"}}};
}

TEST(MacroWorkbookButton, ChoosesOneWorkbookAndLoadsItsMacros) {
    ScriptedForm f;
    AddMacroBooks(f);
    // Multiselect is set beforehand so the test shows the button clears the bit instead of
    // inheriting it from the previous dialog.
    f.dialog.Flags = ui::cdlOFNAllowMultiselect | ui::cdlOFNExplorer;  // left by the add-files dialog
    f.dialog.answers = {"/m/A.xls"};
    PushButton1_Click(f.form);

    // Titled for what it chooses; one workbook only, so nothing invites a multiple selection.
    EXPECT_EQ(f.dialog.DialogTitle, "Choose the Macro Workbook");
    EXPECT_EQ(f.dialog.Filter, "Excel Files (*.xl*)|*.xl*");
    ASSERT_EQ(f.dialog.shownFlags.size(), 1u);
    // shownFlags records the flags at the moment the dialog opened.
    EXPECT_EQ(f.dialog.shownFlags[0] & ui::cdlOFNAllowMultiselect, 0);
    EXPECT_EQ(f.text.Text(), "/m/A.xls");
    // Names come in module order, and index 0 is selected straight after loading.
    EXPECT_EQ(f.ComboEntries(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(f.combo.ListIndex(), 0);
    EXPECT_TRUE(f.prompts.shown.empty());

    // The next choice starts at the workbook chosen, in its folder.
    f.dialog.answers = {"/m/B.xlsm"};
    PushButton1_Click(f.form);
    // The start name is empty on the first show and is the previous choice on the next.
    EXPECT_EQ(f.dialog.shownNames, (std::vector<std::string>{"", "/m/A.xls"}));
}

TEST(MacroWorkbookButton, CancellingKeepsEverythingAndASecondChoiceReplacesTheList) {
    ScriptedForm f;
    AddMacroBooks(f);
    // One answer is taken per click: a workbook, an empty answer that the dialog gives for Cancel,
    // then another workbook.
    f.dialog.answers = {"/m/A.xls", "", "/m/B.xlsm"};
    PushButton1_Click(f.form);
    f.combo.SetListIndex(1);
    // With the log emptied, the cancelled click can be shown to make no Excel call at all.
    f.excel.calls.clear();

    PushButton1_Click(f.form);  // cancelled
    EXPECT_EQ(f.text.Text(), "/m/A.xls");
    EXPECT_EQ(f.ComboEntries(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(f.combo.ListIndex(), 1);
    EXPECT_TRUE(f.excel.calls.empty());

    PushButton1_Click(f.form);
    EXPECT_EQ(f.text.Text(), "/m/B.xlsm");
    EXPECT_EQ(f.ComboEntries(), std::vector<std::string>{"Third"});
    // MacroCodes keeps each procedure's lines joined with CRLF, parallel to the combo entries.
    EXPECT_EQ(f.form.MacroCodes, std::vector<std::string>{"Function Third()\r\nEnd Function"});
}

TEST(ViewCodeButton, ShowsTheTextOfTheSelectedEntryAndNothingWithoutASelection) {
    ScriptedForm f;
    AddMacroBooks(f);
    PushButton2_Click(f.form);  // nothing loaded
    EXPECT_TRUE(f.shownCode.empty());

    f.dialog.answers = {"/m/A.xls"};
    PushButton1_Click(f.form);
    // Index 0 and then index 1 each add one shown text; at index -1 the count stays at two.
    PushButton2_Click(f.form);
    f.combo.SetListIndex(1);
    PushButton2_Click(f.form);
    EXPECT_EQ(f.shownCode, (std::vector<std::string>{"Sub First()\r\nEnd Sub", "Sub Second()\r\n  x = 2\r\nEnd Sub"}));
    f.combo.SetListIndex(-1);
    PushButton2_Click(f.form);
    EXPECT_EQ(f.shownCode.size(), 2u);
    EXPECT_TRUE(f.prompts.shown.empty());
}

TEST(ViewCodeButton, ATextThatCannotBeFetchedIsReportedAndTheWindowStillShows) {
    ScriptedForm f;
    // The entry is added straight to the combo and has no MacroCodes text behind it.
    f.combo.AddItem("Orphan");
    f.combo.SetListIndex(0);  // no text kept for it
    PushButton2_Click(f.form);
    // The failed fetch is reported under Form1.PushButton2_Click, and the window still opens with
    // an empty text.
    EXPECT_EQ(f.Seen(), std::vector<std::string>{"report Form1.PushButton2_Click 102"});
    EXPECT_EQ(f.shownCode, std::vector<std::string>{""});
}

TEST(HelpButton, ShowsTheHelpWindowEachTime) {
    // Clicked on the main window: one modeless help window, whatever the clicks.
    testing::Form1Rig rig;
    rig.Load();
    rig.Show();
    auto helpWindows = [] {
        std::vector<Form3*> open;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<Form3*>(widget); window && window->isVisible()) open.push_back(window);
        return open;
    };
    QTest::mouseClick(rig.window->PushButton4, Qt::LeftButton);
    ASSERT_EQ(helpWindows().size(), 1u);
    Form3* first = helpWindows()[0];
    EXPECT_FALSE(first->isModal());
    // A second click while the window is open must reuse it.
    QTest::mouseClick(rig.window->PushButton4, Qt::LeftButton);
    EXPECT_EQ(helpWindows(), std::vector<Form3*>{first});
    first->close();
    // Flushing deferred deletes destroys the closed window, so the next click has to build a new
    // one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(rig.window->PushButton4, Qt::LeftButton);
    EXPECT_EQ(helpWindows().size(), 1u);
    CloseMacroWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(rig.prompts.shown.empty());

    ScriptedForm f;
    // Without a ShowMacroAccessHelp callback the click reports under Form1.PushButton4_Click.
    f.form.ShowMacroAccessHelp = nullptr;
    PushButton4_Click(f.form);
    EXPECT_EQ(f.Seen(), std::vector<std::string>{"report Form1.PushButton4_Click 100"});
}

}  // namespace
}  // namespace tolvarin
