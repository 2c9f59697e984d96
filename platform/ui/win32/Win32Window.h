#pragma once
// What every window of the Windows backend shares: a class that hands Windows'
// messages to its C++ object, the controls' font, the message pump that lets Tab,
// Enter and Escape work as in a dialog, and the modal wait.
#include <windows.h>

#include <functional>
#include <string>

namespace tolvarin::ui {

class Win32Window {
public:
    Win32Window() = default;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;
    virtual ~Win32Window();

    HWND Handle() const { return window_; }

protected:
    // Creates the top-level window of the registered class className.
    void CreateTopLevel(const wchar_t* className, const std::string& caption, DWORD style, int width, int height,
                        HWND owner);
    // What the window answers; the rest goes to DefWindowProc.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
};

// A child control with the program's font. Every control is a child of the window
// itself, frames included, so its notifications reach the window.
HWND NewControl(HWND parent, const wchar_t* className, const std::string& text, DWORD style, int id,
                DWORD extendedStyle = 0);

// The font Windows uses for its message boxes.
HFONT ControlFont();

// Handles one message the way a dialog would (Tab, Enter, Escape), else dispatches it.
void DispatchWindowMessage(MSG& message);

// Handles every message waiting, and returns: what keeps windows answering during a run.
// False once the program was asked to quit, whose request is then kept for the main loop.
bool PumpWaitingMessages();

// Keeps owner disabled and handles messages until done() holds or the window is gone.
void RunModal(HWND window, HWND owner, const std::function<bool()>& done);

// The icon of every window of the program, from the program's resources.
HICON ApplicationIconHandle(bool small);

// The window's client size in pixels.
SIZE ClientSize(HWND window);

}  // namespace tolvarin::ui
