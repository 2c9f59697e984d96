#pragma once
// The main window of the program on Windows: the native window with its logic
// (MainForm) behind it.
#include "app/MainForm.h"
#include "platform/ui/win32/MainWindow.h"

namespace tolvarin {

class Form1 : public ui::Win32MainWindow {
public:
    explicit Form1(Form1Services services);
    ~Form1() override;

    // The start-up sequence; it may end the program through the Excel check.
    void Form_Load() { logic_.Form_Load(); }

    AppContext& Context() { return logic_.Context(); }
    MainForm& Logic() { return logic_; }

private:
    MainForm logic_;
};

}  // namespace tolvarin
