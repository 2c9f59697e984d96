#pragma once
// What the file list's logic answers when the list's own events arrive: the mouse
// over it, the Delete key, a double click, the gesture that carries a row, and files
// dragged over it or dropped on it. Each may fail; the backend then reports the
// failure under the handler's name.
#include <functional>
#include <string>
#include <vector>

namespace tolvarin::ui {

// The keys the list's KeyDown handler knows, by their codes.
constexpr int kDeleteKeyCode = 46;
constexpr int kZKeyCode = 90;

// The shift state of a key: bits for Shift, Ctrl and Alt.
constexpr int kShiftMask = 1;
constexpr int kCtrlMask = 2;
constexpr int kAltMask = 4;

struct ListEventHandlers {
    std::function<void()> MouseMove;                     // before the gesture's own step
    std::function<void(int keyCode, int shift)> KeyDown;  // Delete, and Z with Ctrl
    std::function<void()> DblClick;
    // The pointer moved while the carried row (1-based) is held; hitIndex is the row
    // under it, 0 for none. Returns where the carried row is now. pointerY,
    // viewportHeight and band (a row's height) place the pointer in the list's
    // visible part: near an edge the list scrolls, and keeps scrolling while the
    // pointer rests there.
    std::function<int(int dragIndex, int hitIndex, int pointerY, int viewportHeight, int band)> CarryOnto;
    // The button was released: the carried row is put down.
    std::function<void()> EndCarry;
    // The drop effect for data that does or does not carry file paths.
    std::function<int(bool offersFilePaths, int proposedEffect)> DragOver;
    std::function<void(const std::vector<std::string>& paths)> DragDrop;
    // Reports the failure being handled, under the handler's name ("ListView1_DblClick").
    std::function<void(const char* handler)> ReportFailure;
};

}  // namespace tolvarin::ui
