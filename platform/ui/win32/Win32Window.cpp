/*
 * Ties each top-level window to its C++ object and holds the backend's shared helpers for controls
 * and message loops. CreateTopLevel registers the class once, with Procedure as its procedure, and
 * passes the object through creation. Procedure stores the object in the window's user data at
 * WM_NCCREATE and forwards messages to the virtual HandleMessage until WM_NCDESTROY unhooks it.
 * PumpWaitingMessages and RunModal both go through DispatchWindowMessage, and they post again any
 * quit request they take off the queue.
 */
#include "platform/ui/win32/Win32Window.h"

#include "platform/excelfile/text/WidePaths.h"

namespace tolvarin::ui {

namespace {

// The program's icon in its resources, by the number the resource script gives it.
constexpr int kApplicationIconResource = 1;

}  // namespace

// Clearing the user data first keeps the messages DestroyWindow sends from reaching HandleMessage
// of an object being torn down.
Win32Window::~Win32Window() {
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

void Win32Window::CreateTopLevel(const wchar_t* className, const std::string& caption, DWORD style, int width,
                                 int height, HWND owner) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    // A class already registered is reused as it is, so the procedure, icons and background of its
    // first registration stay.
    if (!GetClassInfoExW(instance, className, &known)) {
        WNDCLASSEXW kind{};
        kind.cbSize = sizeof kind;
        kind.style = CS_DBLCLKS;
        kind.lpfnWndProc = &Win32Window::Procedure;
        kind.hInstance = instance;
        kind.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        kind.lpszClassName = className;
        kind.hIcon = ApplicationIconHandle(false);
        kind.hIconSm = ApplicationIconHandle(true);
        RegisterClassExW(&kind);
    }
    // Passing this as the creation parameter is how Procedure finds the object; the handle is kept
    // only through window_, since this return value is dropped.
    CreateWindowExW(WS_EX_CONTROLPARENT, className, excelfile::text::Wide(caption).c_str(), style, CW_USEDEFAULT,
                    CW_USEDEFAULT, width, height, owner, nullptr, instance, this);
}

LRESULT Win32Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK Win32Window::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Messages that come before WM_NCCREATE find no object and go straight to DefWindowProcW.
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    // Clearing window_ here keeps the destructor from destroying a window that is already gone.
    if (message == WM_NCDESTROY) {
        self->window_ = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
}

HFONT ControlFont() {
    // Built on the first call and shared by every control; the stock GUI font stands in when the
    // system metrics cannot be read.
    static HFONT font = [] {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            return CreateFontIndirectW(&metrics.lfMessageFont);
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }();
    return font;
}

HWND NewControl(HWND parent, const wchar_t* className, const std::string& text, DWORD style, int id,
                DWORD extendedStyle) {
    HWND control = CreateWindowExW(extendedStyle, className, excelfile::text::Wide(text).c_str(),
                                   WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont()), FALSE);
    return control;
}

void DispatchWindowMessage(MSG& message) {
    // IsDialogMessageW is given the root, so Tab and Enter work across the whole top-level window,
    // even from a nested child.
    HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && IsDialogMessageW(root, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool PumpWaitingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // PeekMessageW removed the quit message; posting it again keeps its exit code for the
            // main loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        DispatchWindowMessage(message);
    }
    return true;
}

void RunModal(HWND window, HWND owner, const std::function<bool()>& done) {
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    MSG message;
    // done is tested before each wait, so a condition that already holds returns without handling
    // any message.
    while (!done() && IsWindow(window)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The program is ending: the main loop hears it too.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (got < 0) break;
        DispatchWindowMessage(message);
    }
    // The owner comes back before the window goes, so Windows activates it and not another program.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    if (owner != nullptr) SetActiveWindow(owner);
}

HICON ApplicationIconHandle(bool small) {
    const int side = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kApplicationIconResource),
                                         IMAGE_ICON, side, side, LR_DEFAULTCOLOR | LR_SHARED));
}

SIZE ClientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

}  // namespace tolvarin::ui
