#pragma once
// What the file list's logic answers when the list's own events arrive: the mouse
// over it, the Delete key, a double click, the gesture that carries a row, and files
// dragged over it or dropped on it. Each may fail; the backend then reports the
// failure under the handler's name.
#include <functional>
#include <string>
#include <vector>

namespace tolvarin::ui {

// The Delete key, by the code the list's KeyDown handler knows it by.
constexpr int kDeleteKeyCode = 46;

struct ListEventHandlers {
    std::function<void()> MouseMove;                     // before the gesture's own step
    std::function<void(int keyCode, int shift)> KeyDown;  // the Delete key only
    std::function<void()> DblClick;
    // The carried row (1-based) meets the row under the pointer: true when they swapped
    // texts. pointerY, viewportHeight and band (a row's height) place the pointer in
    // the list's visible part, for the rows near its edges to scroll into view.
    std::function<bool(int dragIndex, int hitIndex, int pointerY, int viewportHeight, int band)> CarryOnto;
    // The drop effect for data that does or does not carry file paths.
    std::function<int(bool offersFilePaths, int proposedEffect)> DragOver;
    std::function<void(const std::vector<std::string>& paths)> DragDrop;
    // Reports the failure being handled, under the handler's name ("ListView1_DblClick").
    std::function<void(const char* handler)> ReportFailure;
};

}  // namespace tolvarin::ui
