#include "platform/ui/win32/ProgressWindow.h"

#include <commctrl.h>

#include "platform/ui/win32/Win32Controls.h"

namespace tolvarin::ui {

namespace {

// The bar counts in int; a longer run is shown in proportion.
constexpr long long kBarSteps = 10000;
constexpr int kStopButtonId = IDCANCEL;
constexpr int kWidth = 520;
constexpr int kHeight = 170;
constexpr const char* kStoppingNote = " - stopping after this row";

}  // namespace

std::string RowOfRows(long long row, long long rows) {
    return "row " + std::to_string(row) + " of " + std::to_string(rows);
}

Win32ProgressWindow::Win32ProgressWindow(HWND owner) : owner_(owner) {
    CreateTopLevel(L"TolvarinProgress", "", WS_POPUP | WS_CAPTION | WS_SYSMENU, kWidth, kHeight, owner);
    HWND window = Handle();
    const SIZE client = ClientSize(window);
    const int margin = 10;
    rowLabel_ = NewControl(window, L"STATIC", "", SS_LEFT | SS_NOPREFIX, -1);
    MoveWindow(rowLabel_, margin, margin, client.cx - 2 * margin, 20, FALSE);
    // Long paths lose their middle, where the folders are, so the name stays readable.
    fileLabel_ = NewControl(window, L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, -1);
    MoveWindow(fileLabel_, margin, margin + 24, client.cx - 2 * margin, 20, FALSE);
    bar_ = NewControl(window, PROGRESS_CLASSW, "", 0, -1);
    MoveWindow(bar_, margin, margin + 50, client.cx - 2 * margin, 20, FALSE);
    SendMessageW(bar_, PBM_SETRANGE32, 0, static_cast<LPARAM>(kBarSteps));
    stopButton_ = NewControl(window, L"BUTTON", "Stop", WS_TABSTOP | BS_PUSHBUTTON, kStopButtonId);
    MoveWindow(stopButton_, client.cx - margin - 90, client.cy - margin - 25, 90, 25, FALSE);
}

void Win32ProgressWindow::Begin(long long rows) {
    stopRequested_ = false;
    running_ = true;
    EnableWindow(stopButton_, TRUE);
    if (owner_ != nullptr) ui::SetWindowText(Handle(), WindowText(owner_));
    ShowRow(0, rows, {});
    // Beside the main window's top left, where it does not hide the list's first rows' names.
    RECT ownerFrame{};
    if (owner_ != nullptr && GetWindowRect(owner_, &ownerFrame))
        SetWindowPos(Handle(), nullptr, ownerFrame.left + 60, ownerFrame.top + 80, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(Handle(), SW_SHOW);
    UpdateWindow(Handle());
}

void Win32ProgressWindow::ShowRow(long long row, long long rows, const std::string& path) {
    std::string line = RowOfRows(row, rows);
    if (stopRequested_) line += kStoppingNote;
    ui::SetWindowText(rowLabel_, line);
    ui::SetWindowText(fileLabel_, path);
    const long long done = rows > 0 ? (row > 0 ? row - 1 : 0) * kBarSteps / rows : 0;
    SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(done), 0);
}

void Win32ProgressWindow::RequestStop() {
    if (stopRequested_) return;
    stopRequested_ = true;
    EnableWindow(stopButton_, FALSE);
    ui::SetWindowText(rowLabel_, WindowText(rowLabel_) + kStoppingNote);
}

void Win32ProgressWindow::End() {
    running_ = false;
    ShowWindow(Handle(), SW_HIDE);
}

LRESULT Win32ProgressWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // Stop, and Escape, which the dialog keys turn into the same command.
            if (LOWORD(wParam) == kStopButtonId) {
                if (running_) RequestStop();
                return 0;
            }
            break;
        case WM_CLOSE:
            // The run hides the window itself once the current row is done.
            if (running_) RequestStop();
            else ShowWindow(Handle(), SW_HIDE);
            return 0;
    }
    return Win32Window::HandleMessage(message, wParam, lParam);
}

}  // namespace tolvarin::ui
