// The progress window of a run and the run's report box, as real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/ui/qt/ProgressWindow.h"
#include "platform/ui/qt/QtPrompts.h"

namespace tolvarin::ui {
namespace {

// Runs the action on the message box once it is up.
void OnNextBox(std::function<void(QMessageBox*)> action) {
    // Polls every 10 ms from the event loop until the active modal widget is a QMessageBox, then
    // runs the action on it. The shared pointer lets the lambda reschedule a copy of itself.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [action, attempt] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            action(box);
        else
            QTimer::singleShot(10, *attempt);
    };
    QTimer::singleShot(0, *attempt);
}

TEST(ProgressWindow, ShowsTheRowAndFileAndAsksToStopByButtonCloseOrEscape) {
    enum class Ask { Button, Close, Escape };
    // Each way of asking to stop gets a fresh owner and progress window.
    for (Ask ask : {Ask::Button, Ask::Close, Ask::Escape}) {
        QWidget owner;
        owner.setWindowTitle("Tolvarin");
        ProgressWindow progress(&owner);
        progress.Begin(4);
        // Begin shows the window. The test waits until it is actually on screen before acting on
        // it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
        // Not modal: the window behind it can still be asked to close.
        EXPECT_FALSE(progress.isModal());
        EXPECT_EQ(progress.windowTitle(), "Tolvarin");

        progress.ShowRow(3, 4, "/w/third.xls");
        EXPECT_EQ(progress.rowLabel->text(), "row 3 of 4");
        EXPECT_EQ(progress.fileLabel->toolTip(), "/w/third.xls");
        // Row 3 of 4 puts the bar at half its maximum, so the bar counts the rows before the
        // current one: 2 of 4. The label's tooltip carries the full path.
        EXPECT_EQ(progress.progressBar->value(), progress.progressBar->maximum() / 2);
        EXPECT_FALSE(progress.StopRequested());

        if (ask == Ask::Button) QTest::mouseClick(progress.stopButton, Qt::LeftButton);
        if (ask == Ask::Close) progress.close();
        if (ask == Ask::Escape) QTest::keyClick(&progress, Qt::Key_Escape);
        // The button, closing and Escape each set the stop request and disable the stop button.
        EXPECT_TRUE(progress.StopRequested()) << static_cast<int>(ask);
        // Only the run closes it, once its row is done.
        EXPECT_TRUE(progress.isVisible()) << static_cast<int>(ask);
        EXPECT_FALSE(progress.stopButton->isEnabled());

        progress.End();
        EXPECT_FALSE(progress.isVisible());
        // A new Begin clears the stop request and enables the button again, so one window serves
        // successive runs.
        progress.Begin(2);
        EXPECT_FALSE(progress.StopRequested());
        EXPECT_TRUE(progress.stopButton->isEnabled());
        progress.End();
    }
}

// The report box of a fault and the plain box of a refused workbook offer the same choices.
TEST(QtPrompts, TheRunsBoxesOfferToStopAndToKeepTheRestForTheEndAndOnlyAFaultHasAnIcon) {
    struct Case {
        const char* what;
        bool tick;
        bool stop;
        bool escape;
    };
    // Each of the five choices is tried on both the refusal box and the fault report box.
    for (bool refusal : {false, true})
    for (const Case& c : {Case{"OK", false, false, false}, Case{"check box and OK", true, false, false},
                          Case{"Stop", false, true, false}, Case{"check box and Stop", true, true, false},
                          Case{"Escape", false, false, true}}) {
        SCOPED_TRACE(refusal ? "refusal" : "fault");
        QtPrompts prompts;
        prompts.SetApplicationTitle("Tolvarin");
        QString text, title, checkBoxText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        OnNextBox([&](QMessageBox* box) {
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            checkBoxText = box->checkBox() ? box->checkBox()->text() : QString();
            if (c.tick) box->checkBox()->setChecked(true);
            if (c.escape) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            // Clicks the button whose text is the stop text when c.stop is set, otherwise the
            // first button with other text. Escape, like OK without the tick, yields neither stop
            // nor rest-at-end.
            for (QAbstractButton* button : box->buttons())
                if ((button->text() == kStopRunButton) == c.stop) return button->click();
        });
        if (refusal) {
            ReportChoice choice = prompts.RunRefusalBox("\"/w/a.xls\" cannot be opened: it is no workbook.");
            EXPECT_EQ(text, "\"/w/a.xls\" cannot be opened: it is no workbook.") << c.what;
            EXPECT_EQ(title, "Tolvarin") << c.what;
            EXPECT_EQ(icon, QMessageBox::NoIcon) << c.what;
            EXPECT_EQ(choice.stopRun, c.stop) << c.what;
            EXPECT_EQ(choice.restAtEnd, c.tick) << c.what;
        } else {
            // The report's CR LF and CR CR breaks become newlines, its title is the one passed in,
            // and it carries a warning icon. The refusal box uses the application title and no
            // icon.
            ReportChoice choice = prompts.RunReportBox("It failed\r\nin A.B.C at line 112\r\rPlease", "Application Error");
            EXPECT_EQ(text, "It failed\nin A.B.C at line 112\n\nPlease") << c.what;
            EXPECT_EQ(title, "Application Error") << c.what;
            EXPECT_EQ(icon, QMessageBox::Warning) << c.what;
            EXPECT_EQ(choice.stopRun, c.stop) << c.what;
            EXPECT_EQ(choice.restAtEnd, c.tick) << c.what;
        }
        // Both boxes carry the same rest-at-end check box text.
        EXPECT_EQ(checkBoxText, kRestAtEndCheckBox) << c.what;
    }
}

TEST(QtPrompts, TheRunsReportBoxLeavesTheProgressWindowInView) {
    QWidget owner;
    owner.setWindowTitle("Tolvarin");
    ProgressWindow progress(&owner);
    progress.Begin(4);
    progress.move(40, 40);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    // The progress window is active at 40,40. The report box's frame must then land where it does
    // not overlap the progress window's frame.
    progress.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&progress));
    QRect boxPlace;
    OnNextBox([&](QMessageBox* box) {
        boxPlace = box->frameGeometry();
        box->button(QMessageBox::Ok)->click();
    });
    QtPrompts prompts;
    prompts.RunReportBox("It failed\r\nin A.B.C at line 112", "Application Error");
    EXPECT_FALSE(boxPlace.isEmpty());
    EXPECT_FALSE(boxPlace.intersects(progress.frameGeometry())) << boxPlace.y() << " " << progress.frameGeometry().bottom();
    progress.End();
}

TEST(QtPrompts, AMessageWithDetailsLetsThemBeUnfoldedAndCopiedWithTheBoxStayingOpen) {
    QtPrompts prompts;
    prompts.SetApplicationTitle("Tolvarin");
    // Clearing the clipboard first means copied text can only come from the copy button.
    QGuiApplication::clipboard()->clear();
    QString text, details, copied;
    bool openAfterCopy = false;
    OnNextBox([&](QMessageBox* box) {
        text = box->text();
        details = box->detailedText();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == kCopyDetailsButton) button->click();
        // Lets the copy take effect before the clipboard is read.
        QApplication::processEvents();
        copied = QGuiApplication::clipboard()->text();
        openAfterCopy = box->isVisible();
        box->button(QMessageBox::Ok)->click();
    });
    prompts.MsgBoxWithDetails("Done.\r\n\r\n1 workbook(s) changed, 1 not changed.", "Not changed:\r\n/w/b.xls: bad\r\n");
    EXPECT_EQ(text, "Done.\n\n1 workbook(s) changed, 1 not changed.");
    EXPECT_EQ(details, "Not changed:\n/w/b.xls: bad\n");
    // The copied text is the message, a blank line, then the details, with CR LF turned into
    // newlines. The box must still be visible after the copy.
    EXPECT_EQ(copied, "Done.\n\n1 workbook(s) changed, 1 not changed.\n\nNot changed:\n/w/b.xls: bad\n");
    EXPECT_TRUE(openAfterCopy);
}

// The longest line of a box wraps where the box itself stops growing, so none of
// it is cut off, whatever the screen.
TEST(QtPrompts, ALongMessageLineWrapsInsideTheBox) {
    QtPrompts prompts;
    prompts.SetApplicationTitle("Tolvarin");
    const std::string line(60, 'x');
    std::string text;
    // Eight 60-character words joined by spaces give one 488-character line, which has to wrap.
    for (int i = 0; i < 8; ++i) text += line + " ";
    QRect box, label;
    OnNextBox([&](QMessageBox* shown) {
        box = shown->rect();
        for (QLabel* part : shown->findChildren<QLabel*>())
            if (part->text() == shown->text()) label = QRect(part->mapTo(shown, QPoint(0, 0)), part->size());
        shown->button(QMessageBox::Yes)->click();
    });
    prompts.MsgBox(text, vbYesNo);
    ASSERT_FALSE(label.isEmpty());
    EXPECT_TRUE(box.contains(label)) << label.right() << " > " << box.right();
}

}  // namespace
}  // namespace tolvarin::ui
