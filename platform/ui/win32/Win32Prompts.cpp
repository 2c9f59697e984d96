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
constexpr int kStopRunButtonId = 100;

BOOL CALLBACK FirstVisibleWindow(HWND window, LPARAM found) {
    if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The window the box belongs to and stands over: the active one of this program, or,
// when a window that just went (a run's progress window) left none active, its
// frontmost window.
HWND BoxOwner() {
    HWND active = GetActiveWindow();
    if (active != nullptr && IsWindowVisible(active)) return active;
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FirstVisibleWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The input box's controls.
constexpr int kInputEditId = 10;
constexpr int kInputBoxWidth = 420;
constexpr int kInputBoxHeight = 190;

class InputWindow : public Win32Window {
public:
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
        CenterOverOwner();
        ShowWindow(window, SW_SHOW);
        SetFocus(edit_);
        SendMessageW(edit_, EM_SETSEL, 0, -1);
    }

    // The typed text, or "" on Cancel.
    std::string Ask() {
        RunModal(Handle(), GetWindow(Handle(), GW_OWNER), [this] { return answered_; });
        return accepted_ ? answer_ : std::string();
    }

protected:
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
    void CenterOverOwner() {
        HWND owner = GetWindow(Handle(), GW_OWNER);
        RECT area{};
        if (owner == nullptr || !GetWindowRect(owner, &area))
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        RECT self{};
        GetWindowRect(Handle(), &self);
        const int width = self.right - self.left, height = self.bottom - self.top;
        SetWindowPos(Handle(), nullptr, area.left + (area.right - area.left - width) / 2,
                     area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

    HWND edit_ = nullptr;
    std::string answer_;
    bool accepted_ = false;
    bool answered_ = false;
};

}  // namespace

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

ReportChoice Win32Prompts::RunReportBox(const std::string& text, const std::string& title) {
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
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = body.c_str();
    config.cButtons = 1;
    config.pButtons = buttons;
    config.nDefaultButton = IDOK;
    config.pszVerificationText = restAtEnd.c_str();
    int pressed = IDOK;
    BOOL restChecked = FALSE;
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, &restChecked)))
        return Prompts::RunReportBox(text, title);
    return {pressed == kStopRunButtonId, restChecked != FALSE};
}

void Win32Prompts::MsgBoxWithDetails(const std::string& text, const std::string& details) {
    if (details.empty()) {
        MsgBox(text, vbOKOnly);
        return;
    }
    const std::wstring body = Wide(WindowsLineBreaks(text));
    const std::wstring more = Wide(WindowsLineBreaks(details));
    const std::wstring caption = Wide(title_);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = BoxOwner();
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = caption.c_str();
    config.pszContent = body.c_str();
    config.pszExpandedInformation = more.c_str();
    config.dwFlags |= TDF_SIZE_TO_CONTENT;
    if (FAILED(TaskDialogIndirect(&config, nullptr, nullptr, nullptr))) MsgBox(text + "\n\n" + details, vbOKOnly);
}

std::string Win32Prompts::InputBox(const std::string& prompt, const std::string& title,
                                   const std::string& defaultText) {
    InputWindow box(prompt, titleOr(title), defaultText);
    return box.Ask();
}

}  // namespace tolvarin::ui
