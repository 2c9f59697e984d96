#pragma once
// The main window as its logic sees it: its controls, what the start-up sets on it,
// the windows it opens, and the event pump; and the events the logic answers.
// A toolkit's backend implements the one and calls the other.
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/FormWindow.h"
#include "platform/ui/ListEvents.h"
#include "platform/ui/RepeatingTimer.h"
#include "platform/ui/RunProgress.h"

namespace tolvarin::ui {

// Where the window stands on the screen and its size, in pixels.
struct WindowPlacement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class MainWindowView {
public:
    virtual ~MainWindowView() = default;

    virtual ListView& List() = 0;
    virtual ComboBox& Combo() = 0;
    virtual TextBox& Text() = 0;
    virtual WindowPointer& Pointer() = 0;
    virtual FileDialog& OpenDialog() = 0;
    virtual FolderDialog& FolderPicker() = 0;
    // The list's column headers and widths (in twips, column 1 first).
    virtual void AddListColumnHeader(const std::string& text) = 0;
    virtual void SetListColumnWidthTwips(int column, int twips) = 0;
    virtual void SetListColumnHeader(int column, const std::string& text) = 0;
    // The timer that carries a row held still at an edge of the list further.
    virtual RepeatingTimer& ListEdgeTimer() = 0;

    // Hands the list's events to its logic; DetachListEvents stops that before the
    // logic goes.
    virtual void AttachListEvents(ListEventHandlers handlers, const std::string& programFolder) = 0;
    virtual void DetachListEvents() = 0;

    // Check1: "Skip workbooks that already contain this macro".
    virtual bool Check1Value() const = 0;
    virtual void SetCheck1Value(bool ticked) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void ShowApplicationIcon() = 0;
    // Skins the window from "x/o.cjs" in the program folder; without that file the
    // window keeps its design colours.
    virtual void ApplySkin(const std::string& programFolder) = 0;
    // The hand pointer from "HAND-M.CUR" in the program folder for the window; false
    // when the file is no picture.
    virtual bool LoadHandPointer(const std::string& programFolder) = 0;
    // The progress window of a run, owned by this window.
    virtual RunProgress* NewProgressWindow() = 0;
    // While a run goes its progress window is where the user acts: the window's
    // controls take no input, but the window can still be asked to close.
    virtual void SetControlsEnabled(bool enabled) = 0;
    // A button by its number (2 for "View Code").
    virtual void SetButtonEnabled(int number, bool enabled) = 0;
    virtual WindowPlacement Placement() const = 0;
    // Puts the window there, where that is on a screen; elsewhere it stays where it is.
    virtual void SetPlacement(const WindowPlacement& placement) = 0;

    // The macro code window, modal over this one, and the one macro access help window.
    virtual void ShowCodeWindow(FormHandlers handlers, const std::string& text, const std::string& caption) = 0;
    virtual void ShowAccessHelpWindow(FormHandlers handlers) = 0;
    virtual void CloseOtherWindows() = 0;

    // The event pump: handles what is waiting; ends the loop with code 0.
    virtual void PumpEvents() = 0;
    virtual void EndEventLoop() = 0;
};

// The main window's events: a button's click by its number (1 for PushButton1), the
// check box's click, another entry of the macro list chosen, the pointer's moves over
// the window's background, over the frame's background and over a button, the
// request to close (true keeps the window open) and the closing.
class MainWindowEvents {
public:
    virtual ~MainWindowEvents() = default;
    virtual void PushButtonClick(int number) = 0;
    virtual void Check1Click() = 0;
    virtual void Combo1Click() = 0;
    virtual bool QueryUnload() = 0;
    virtual void FormMouseMove() = 0;
    virtual void Frame1MouseMove() = 0;
    virtual void PushButtonMouseMove() = 0;
    virtual void FormUnload() = 0;
};

}  // namespace tolvarin::ui
