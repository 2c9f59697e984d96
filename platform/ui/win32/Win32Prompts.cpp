/*
 * Shows the program's prompts: plain message boxes, the run's task dialog with a Stop button and a
 * check box, a box with copyable details, and a one-line input box. Each box is owned by the
 * window BoxOwner picks. The two hand-made windows are centred over that owner and then held in
 * RunModal until a flag set in their HandleMessage turns true. Text goes through WindowsLineBreaks
 * first, so that a lone \n or \r shows as a line break in the native controls.
 */
#include "platform/ui/win32/Win32Prompts.h"

#include <windows.h>
#include <commctrl.h>

#include "platform/excelfile/text/WidePaths.h"
#include "platform/ui/win32/Win32Controls.h"
#include "platform/ui/win32/Win32Window.h"

namespace tolvarin::ui {

namespace {

using excelfile::text::Wide;

// The style bits of a box the message box itself knows: buttons, icon, default button.
constexpr int kKnownStyleBits = 0x3FF;
// The id is kept clear of the common buttons' ids, so RunBox can tell Stop from OK.
constexpr int kStopRunButtonId = 100;

// Returning FALSE ends the enumeration at the first window that is visible and enabled; hidden or
// disabled windows are skipped.
BOOL CALLBACK FirstVisibleWindow(HWND window, LPARAM found) {
    if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The window the box belongs to and stands over: the active one of this program, or,
// when a window that just went (a run's progress window) left none active, its
// frontmost window.
HWND BoxOwner() {
    // An active window that has been hidden is passed over.
    HWND active = GetActiveWindow();
    if (active != nullptr && IsWindowVisible(active)) return active;
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FirstVisibleWindow, reinterpret_cast<LPARAM>(&found));
    // Stays nullptr when no window qualifies, and the box is then ownerless.
    return found;
}

// Puts a box in the middle of its owner, or of the screen when it has none.
void CenterOverOwner(HWND box) {
    HWND owner = GetWindow(box, GW_OWNER);
    RECT area{};
    // With no owner, or when its frame cannot be read, the screen's work area is used.
    if (owner == nullptr || !GetWindowRect(owner, &area)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT self{};
    GetWindowRect(box, &self);
    const int width = self.right - self.left, height = self.bottom - self.top;
    // Over an owner from 0 to 800 wide, a 420-wide box gets left = (800 - 420) / 2 = 190.
    SetWindowPos(box, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The input box's controls.
constexpr int kInputEditId = 10;
constexpr int kInputBoxWidth = 420;
constexpr int kInputBoxHeight = 190;

class InputWindow : public Win32Window {
public:
    // The prompt sits at the top left and OK and Cancel are stacked on the right, with the edit
    // box across the bottom. Its default text is selected so that typing replaces it.
    InputWindow(const std::string& prompt, const std::string& title, const std::string& defaultText) {
        CreateTopLevel(L"TolvarinInputBox", title, WS_POPUP | WS_CAPTION | WS_SYSMENU, kInputBoxWidth,
                       kInputBoxHeight, BoxOwner());
        HWND window = Handle();
        const SIZE client = ClientSize(window);
        const int margin = 10, buttonWidth = 80, buttonHeight = 25;
        HWND label = NewControl(window, L"STATIC", WindowsLineBreaks(prompt), SS_LEFT, -1);
        MoveWindow(label, margin, margin, client.cx - 3 * margin - buttonWidth, client.cy - 60, FALSE);
        HWND ok = NewControl(window, L"BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
        MoveWindow(ok, client.cx - margin - buttonWidth, margin, buttonWidth, buttonHeight, FALSE);
        HWND cancel = NewControl(window, L"BUTTON", "Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
        MoveWindow(cancel, client.cx - margin - buttonWidth, margin + buttonHeight + 6, buttonWidth, buttonHeight,
                   FALSE);
        edit_ = NewControl(window, L"EDIT", defaultText, WS_TABSTOP | ES_AUTOHSCROLL, kInputEditId,
                           WS_EX_CLIENTEDGE);
        MoveWindow(edit_, margin, client.cy - margin - 23, client.cx - 2 * margin, 23, FALSE);
        CenterOverOwner(window);
        ShowWindow(window, SW_SHOW);
        SetFocus(edit_);
        SendMessageW(edit_, EM_SETSEL, 0, -1);
    }

    // The typed text, or "" on Cancel.
    std::string Ask() {
        // OK, Cancel and closing all set answered_; only OK sets accepted_, so Cancel and an empty
        // typed answer both give "".
        RunModal(Handle(), GetWindow(Handle(), GW_OWNER), [this] { return answered_; });
        return accepted_ ? answer_ : std::string();
    }

protected:
    // Enter reaches here as IDOK through the default button, and Escape as IDCANCEL. The window is
    // hidden rather than ended, and RunModal returns on the flag.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_COMMAND:
                if (LOWORD(wParam) == IDOK) {
                    answer_ = WindowText(edit_);
                    accepted_ = true;
                    answered_ = true;
                    ShowWindow(Handle(), SW_HIDE);
                    return 0;
                }
                if (LOWORD(wParam) == IDCANCEL) {
                    answered_ = true;
                    ShowWindow(Handle(), SW_HIDE);
                    return 0;
                }
                break;
            case WM_CLOSE:
                answered_ = true;
                ShowWindow(Handle(), SW_HIDE);
                return 0;
            case WM_CTLCOLORSTATIC:
                break;
        }
        return Win32Window::HandleMessage(message, wParam, lParam);
    }

private:
    HWND edit_ = nullptr;
    std::string answer_;
    bool accepted_ = false;
    bool answered_ = false;
};

// A message with its details below it in a read-only text, to select and copy.
constexpr int kDetailsBoxWidth = 560;
constexpr int kDetailsBoxHeight = 380;
constexpr int kDetailsTextId = 20;

class DetailsWindow : public Win32Window {
public:
    DetailsWindow(const std::string& text, const std::string& details, const std::string& title) {
        CreateTopLevel(L"TolvarinDetailsBox", title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                       kDetailsBoxWidth, kDetailsBoxHeight, BoxOwner());
        message_ = NewControl(Handle(), L"STATIC", WindowsLineBreaks(text), SS_LEFT | SS_NOPREFIX, -1);
        details_ = NewControl(Handle(), L"EDIT", WindowsLineBreaks(details),
                              WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL |
                                  ES_AUTOVSCROLL,
                              kDetailsTextId, WS_EX_CLIENTEDGE);
        ok_ = NewControl(Handle(), L"BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
        // The message height must be known before Layout places the details below it.
        messageHeight_ = TextHeight(text);
        Layout();
        CenterOverOwner(Handle());
        ShowWindow(Handle(), SW_SHOW);
        SetFocus(ok_);
    }

    void Wait() { RunModal(Handle(), GetWindow(Handle(), GW_OWNER), [this] { return done_; }); }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_COMMAND:
                if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                    finish();
                    return 0;
                }
                break;
            case WM_CLOSE:
                finish();
                return 0;
            // The frame is resizable, so every size change lays the controls out again.
            case WM_SIZE:
                Layout();
                return 0;
        }
        return Win32Window::HandleMessage(message, wParam, lParam);
    }

private:
    int TextHeight(const std::string& text) {
        HDC context = GetDC(Handle());
        HGDIOBJ before = SelectObject(context, ControlFont());
        RECT room{0, 0, ClientSize(Handle()).cx - 20, 0};
        const std::wstring wide = Wide(WindowsLineBreaks(text));
        DrawTextW(context, wide.c_str(), -1, &room, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(context, before);
        ReleaseDC(Handle(), context);
        return room.bottom - room.top;
    }
    void Layout() {
        // WM_SIZE can arrive while the window is being created, before the controls exist.
        if (ok_ == nullptr) return;
        const SIZE client = ClientSize(Handle());
        const int margin = 10, buttonWidth = 80, buttonHeight = 25;
        MoveWindow(message_, margin, margin, client.cx - 2 * margin, messageHeight_, TRUE);
        // The details fill the space between the message and the OK row.
        const int detailsTop = 2 * margin + messageHeight_;
        MoveWindow(details_, margin, detailsTop, client.cx - 2 * margin,
                   client.cy - detailsTop - 2 * margin - buttonHeight, TRUE);
        MoveWindow(ok_, client.cx - margin - buttonWidth, client.cy - margin - buttonHeight, buttonWidth,
                   buttonHeight, TRUE);
    }
    void finish() {
        done_ = true;
        ShowWindow(Handle(), SW_HIDE);
    }
    HWND message_ = nullptr, details_ = nullptr, ok_ = nullptr;
    int messageHeight_ = 0;
    bool done_ = false;
};

}  // namespace

// Each \r\n, lone \r or lone \n becomes one \r\n, so "a\nb\r\nc\rd" gives "a\r\nb\r\nc\r\nd" and
// an existing pair is not doubled.
std::string WindowsLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

int Win32Prompts::MsgBox(const std::string& text, int style, const std::string& title) {
    // The system's style numbers are the message box's own, and so are its answers.
    const UINT flags = static_cast<UINT>(style & kKnownStyleBits) | MB_SETFOREGROUND;
    return MessageBoxW(BoxOwner(), Wide(WindowsLineBreaks(text)).c_str(), Wide(titleOr(title)).c_str(), flags);
}

// The run's box, with the way to stop the run and the check box; icon is null for a
// refusal the user can act on, which is told plainly.
ReportChoice Win32Prompts::RunBox(const std::string& text, const std::string& title, const wchar_t* icon) {
    // The wide strings are held in locals so the pointers in config stay valid through
    // TaskDialogIndirect.
    const std::wstring body = Wide(WindowsLineBreaks(text));
    const std::wstring caption = Wide(titleOr(title));
    const std::wstring stop = Wide(kStopRunButtonCaption);
    const std::wstring restAtEnd = Wide(kRestAtEndCaption);
    TASKDIALOG_BUTTON buttons[] = {{kStopRunButtonId, stop.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = BoxOwner();
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = caption.c_str();
    config.pszMainIcon = icon;
    config.pszContent = body.c_str();
    config.cButtons = 1;
    config.pButtons = buttons;
    config.nDefaultButton = IDOK;
    config.pszVerificationText = restAtEnd.c_str();
    int pressed = IDOK;
    BOOL restChecked = FALSE;
    // When the task dialog fails, the base class's box is used instead, chosen by the icon: a null
    // icon was a refusal.
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, &restChecked)))
        return icon == nullptr ? Prompts::RunRefusalBox(text) : Prompts::RunReportBox(text, title);
    // Only Stop sets the first value. Escape, which TDF_ALLOW_DIALOG_CANCELLATION permits, and
    // closing do not, and the second value is the check box's state.
    return {pressed == kStopRunButtonId, restChecked != FALSE};
}

ReportChoice Win32Prompts::RunReportBox(const std::string& text, const std::string& title) {
    return RunBox(text, title, TD_WARNING_ICON);
}

ReportChoice Win32Prompts::RunRefusalBox(const std::string& text) { return RunBox(text, {}, nullptr); }

void Win32Prompts::MsgBoxWithDetails(const std::string& text, const std::string& details) {
    // Without details, a plain OK box is shown and the hand-made window is skipped.
    if (details.empty()) {
        MsgBox(text, vbOKOnly);
        return;
    }
    DetailsWindow box(text, details, title_);
    box.Wait();
}

std::string Win32Prompts::InputBox(const std::string& prompt, const std::string& title,
                                   const std::string& defaultText) {
    InputWindow box(prompt, titleOr(title), defaultText);
    return box.Ask();
}

}  // namespace tolvarin::ui
