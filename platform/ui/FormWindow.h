#pragma once
// A window beside the main one (the macro code window, the macro access help window)
// as its logic sees it: the loading steps and the Close button act on it through this.
#include <functional>
#include <string>

namespace tolvarin::ui {

class FormWindow {
public:
    virtual ~FormWindow() = default;
    // The button-face background for the window and its labels, frames and boxes.
    virtual void ApplyFormColors() = 0;
    // The icon every window of the program carries.
    virtual void ShowApplicationIcon() = 0;
    // The hand pointer from "HAND-M.CUR" in the program folder, over the Close button
    // only. Call only when the file exists.
    virtual void SetCloseButtonHandPointer(const std::string& programFolder) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void Close() = 0;
};

// What such a window's logic answers: the window's loading and its Close button.
struct FormHandlers {
    std::function<void(FormWindow&)> Load;
    std::function<void(FormWindow&)> CloseClick;
};

}  // namespace tolvarin::ui
