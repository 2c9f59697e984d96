/*
 * Checks the macro code window (Form2) and the access help window (Form3) that ShowMacroCodeWindow
 * and ShowMacroAccessHelpWindow open. The code window is modal, so ShowMacroCodeWindow returns
 * only after it closes. Each code-window test therefore queues a zero-delay QTimer callback, which
 * runs inside the modal loop, inspects the window and closes it. Closed windows are destroyed by
 * flushing DeferredDelete events. The help window is modeless, and repeated shows reuse the open
 * one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "platform/ui/qt/Form2.h"
#include "platform/ui/qt/Form3.h"
#include "app/MacroWindows.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

using testing::ScriptedForm;

// Skips hidden widgets, so a window that is closed but not yet deleted is not counted.
template <typename Window>
std::vector<Window*> OpenWindows() {
    std::vector<Window*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<Window*>(widget); window && window->isVisible()) windows.push_back(window);
    return windows;
}

TEST(MacroCodeWindow, ShowsTheTextLockedUnwrappedWithBothScrollBarsAndClosesOnClose) {
    ScriptedForm f;
    // The Close button's bitmap cursor check depends on this folder holding the cursor file.
    f.form.ProgramFolder = TOLVARIN_BINARY_DIR;  // the build places HAND-M.CUR there
    // One line of over 400 characters is far wider than the window, so the horizontal scroll bar
    // gets a range above zero.
    const std::string code = "Sub Wide()\r\n    x = \"" + std::string(400, 'w') + "\"\r\nEnd Sub";
    bool inspected = false;
    // The callback fires once the modal loop runs, while ShowMacroCodeWindow is still blocked.
    QTimer::singleShot(0, [&] {
        auto windows = OpenWindows<Form2>();
        ASSERT_EQ(windows.size(), 1u);
        Form2* window = windows[0];
        // The flag is set only after exactly one window was found, so the outer check also catches
        // a callback that never ran.
        inspected = true;
        EXPECT_TRUE(window->isModal());
        // The title is "Macro Code - " followed by the first line without its parentheses.
        EXPECT_EQ(window->windowTitle(), "Macro Code - Sub Wide");
        // The editor holds LF line ends, so the CRLFs of the source are replaced before comparing.
        EXPECT_EQ(window->Text1->toPlainText(), QString::fromStdString(code).replace("\r\n", "\n"));
        EXPECT_TRUE(window->Text1->isReadOnly());
        EXPECT_EQ(window->Text1->lineWrapMode(), QPlainTextEdit::NoWrap);
        EXPECT_EQ(window->Text1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(window->Text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_GT(window->Text1->horizontalScrollBar()->maximum(), 0);  // the long line scrolls
        EXPECT_EQ(window->PushButton3->text(), "Close");
        // Only the Close button carries the bitmap cursor; the window itself keeps the arrow.
        EXPECT_EQ(window->PushButton3->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
        // Clicking Close ends the modal loop and lets ShowMacroCodeWindow return.
        window->PushButton3->click();
    });
    ShowMacroCodeWindow(f.form, nullptr, code);
    EXPECT_TRUE(inspected);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OpenWindows<Form2>().empty());
    EXPECT_TRUE(f.prompts.shown.empty());
}

TEST(MacroCodeWindow, EveryShowStartsFromAFreshWindow) {
    ScriptedForm f;
    std::vector<QString> seen;
    // Each show finds exactly one window holding only its own text, so nothing is carried over
    // from the previous show.
    for (const char* code : {"Sub A()\r\nEnd Sub", "Sub B()\r\nEnd Sub"}) {
        QTimer::singleShot(0, [&] {
            auto windows = OpenWindows<Form2>();
            ASSERT_EQ(windows.size(), 1u);
            seen.push_back(windows[0]->Text1->toPlainText());
            windows[0]->close();
        });
        ShowMacroCodeWindow(f.form, nullptr, code);
        // Destroys the closed window before the next show opens.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(seen, (std::vector<QString>{"Sub A()\nEnd Sub", "Sub B()\nEnd Sub"}));
}

TEST(MacroAccessHelpWindow, OneModelessWindowWithItsCaptionLabelsAndPictures) {
    ScriptedForm f;
    ShowMacroAccessHelpWindow(f.form, nullptr);
    // Called twice while open; only one Form3 may result.
    ShowMacroAccessHelpWindow(f.form, nullptr);
    auto windows = OpenWindows<Form3>();
    ASSERT_EQ(windows.size(), 1u);
    Form3* window = windows[0];
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), "Tolvarin");
    EXPECT_EQ(window->Label1->text(), "Excel 2010");
    EXPECT_EQ(window->Label2->text(), "Excel 2003");
    EXPECT_EQ(window->Label3->text(), "Please make sure your Excel options are set to allow access to macros");
    EXPECT_EQ(window->PushButton3->text(), "Close");
    // The pictures show at their own pixel sizes.
    EXPECT_EQ(window->Image1->pixmap().size(), QSize(1094, 765));
    EXPECT_EQ(window->Image2->pixmap().size(), QSize(384, 378));
    EXPECT_EQ(window->Image1->size(), QSize(1094, 765));  // natural size, not stretched
    // The window is wider than it is tall, following the wide first picture.
    EXPECT_GT(window->width(), window->height());

    window->PushButton3->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OpenWindows<Form3>().empty());

    // After a close and a deletion, the next show creates a fresh window.
    ShowMacroAccessHelpWindow(f.form, nullptr);  // loads again after a close
    EXPECT_EQ(OpenWindows<Form3>().size(), 1u);
    CloseMacroWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OpenWindows<Form3>().empty());
    EXPECT_TRUE(f.prompts.shown.empty());
}

}  // namespace
}  // namespace tolvarin
