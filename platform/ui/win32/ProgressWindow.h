#pragma once
// The progress window of a run: "row i of n", the current file, a bar and Stop. It
// is not modal, so the main window can still be asked to close; the main window's
// controls are off during the run instead. Closing it or Escape asks the run to stop.
#include <string>

#include "platform/ui/RunProgress.h"
#include "platform/ui/win32/Win32Window.h"

namespace tolvarin::ui {

class Win32ProgressWindow : public Win32Window, public RunProgress {
public:
    explicit Win32ProgressWindow(HWND owner);

    void Begin(long long rows) override;
    void ShowRow(long long row, long long rows, const std::string& path) override;
    bool StopRequested() const override { return stopRequested_; }
    void RequestStop() override;
    void End() override;

    HWND RowLabel() const { return rowLabel_; }
    HWND StopButton() const { return stopButton_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HWND owner_;
    HWND rowLabel_ = nullptr;
    HWND fileLabel_ = nullptr;
    HWND bar_ = nullptr;
    HWND stopButton_ = nullptr;
    bool stopRequested_ = false;
    bool running_ = false;
};

// "row i of n".
std::string RowOfRows(long long row, long long rows);

}  // namespace tolvarin::ui
