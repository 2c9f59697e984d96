/*
 * Builds the two windows that sit beside the main one on a shared base, which sends the Close
 * button, IDCANCEL, the title bar's close and Escape to the handlers' CloseClick and marks itself
 * closed on WM_DESTROY. The code window lives on the stack of ShowCodeWindow and runs modally; a
 * static pointer to it lets CloseFormWindows end it while its loop runs, and the pointer is
 * cleared before the object goes. The help window is owned by a static unique_ptr and kept between
 * calls, and a closed one is rebuilt on the next show. Each constructor builds its controls, lays
 * them out, and only then calls the Load handler.
 */
#include "platform/ui/win32/FormWindows.h"

#include <commctrl.h>
#include <gdiplus.h>

#include <memory>
#include <utility>

#include "platform/excelfile/text/WidePaths.h"
#include "platform/ui/win32/Win32Controls.h"
#include "platform/ui/win32/Win32Prompts.h"
#include "platform/ui/win32/Win32Window.h"

namespace tolvarin::ui {

namespace {

using excelfile::text::Wide;

constexpr int kCloseButtonId = 3;
constexpr int kCodeWindowWidth = 640;
constexpr int kCodeWindowHeight = 480;
constexpr int kHelpWindowWidth = 1000;
constexpr int kHelpWindowHeight = 520;
// The help window never reaches past this share of the screen, so its Close button
// stays in reach on a small screen.
constexpr double kMostOfScreen = 0.9;
constexpr int kMargin = 8;
constexpr int kButtonHeight = 25;
constexpr int kLabelHeight = 18;
constexpr UINT_PTR kEscapeSubclassId = 1;

// Escape in a control of these windows closes the window, as its Close button does;
// a multi-line text would otherwise keep the key for itself.
LRESULT CALLBACK EscapeCloses(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        // The command goes to the top-level window as if its Close button had been clicked, so
        // CloseClick decides whether the window really closes; Escape does not destroy anything by
        // itself.
        SendMessageW(GetAncestor(control, GA_ROOT), WM_COMMAND, MAKEWPARAM(kCloseButtonId, BN_CLICKED), 0);
        return 0;
    }
    // Claims Escape when Windows asks which keys the control wants, so the key reaches this
    // procedure as WM_KEYDOWN. lParam is zero when the query carries no message, and then the
    // default answer stands.
    if (message == WM_GETDLGCODE && lParam != 0 && reinterpret_cast<MSG*>(lParam)->wParam == VK_ESCAPE)
        return DLGC_WANTMESSAGE;
    return DefSubclassProc(control, message, wParam, lParam);
}

// A window of the program beside the main one, with its Close button.
class FormWindowBase : public Win32Window, public FormWindow {
public:
    explicit FormWindowBase(FormHandlers handlers) : handlers_(std::move(handlers)) {}

    void ApplyFormColors() override {
        // The window class paints the button face already, labels and frames with it.
    }
    void ShowApplicationIcon() override {
        // Sets both the big and the small icon, so the title bar and the taskbar both show the
        // program's icon.
        SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ApplicationIconHandle(false)));
        SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ApplicationIconHandle(true)));
    }
    void SetCloseButtonHandPointer(const std::string& programFolder) override {
        // When the file cannot be loaded, LoadImageW gives nullptr, and WM_SETCURSOR then leaves
        // the pointer to the default handling.
        hand_ = static_cast<HCURSOR>(LoadImageW(nullptr, Wide(programFolder + "\\HAND-M.CUR").c_str(), IMAGE_CURSOR,
                                                0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    }
    void SetCaption(const std::string& caption) override { ui::SetWindowText(Handle(), caption); }
    // Destroys the window directly, without asking CloseClick; closed_ is set first so Closed
    // already holds while the destruction runs.
    void Close() override { closed_ = true; DestroyWindow(Handle()); }
    bool Closed() const { return closed_; }

protected:
    // Derived constructors call this last, so the Load handler sees a window whose controls exist
    // and are laid out.
    void Loaded() { handlers_.Load(*this); }
    // Set by each derived window and compared in WM_SETCURSOR, so the hand pointer shows only over
    // this button.
    HWND closeButton_ = nullptr;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_COMMAND:
                if (LOWORD(wParam) == kCloseButtonId || LOWORD(wParam) == IDCANCEL) {
                    handlers_.CloseClick(*this);
                    return 0;
                }
                break;
            // The title bar's close is also passed to CloseClick instead of destroying the window;
            // it closes only if the handler calls Close.
            case WM_CLOSE:
                handlers_.CloseClick(*this);
                return 0;
            case WM_SETCURSOR:
                // For WM_SETCURSOR, wParam is the window under the pointer.
                if (hand_ != nullptr && reinterpret_cast<HWND>(wParam) == closeButton_) {
                    SetCursor(hand_);
                    return TRUE;
                }
                break;
            // Covers destruction by any route, including the owner going away, so Closed never
            // reports a window that no longer exists as open.
            case WM_DESTROY:
                closed_ = true;
                break;
        }
        return Win32Window::HandleMessage(message, wParam, lParam);
    }

private:
    FormHandlers handlers_;
    HCURSOR hand_ = nullptr;
    bool closed_ = false;
};

// The read-only macro code window, shown modally by ShowCodeWindow.
class CodeWindow : public FormWindowBase {
public:
    CodeWindow(FormHandlers handlers, HWND owner) : FormWindowBase(std::move(handlers)) {
        CreateTopLevel(L"TolvarinCodeWindow", "Macro Code",
                       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX, kCodeWindowWidth,
                       kCodeWindowHeight, owner);
        // Selectable and copyable, never editable; long lines scroll rather than wrap.
        text_ = NewControl(Handle(), L"EDIT", "",
                           WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL |
                               ES_AUTOVSCROLL,
                           1, WS_EX_CLIENTEDGE);
        // A fixed-pitch stock font keeps the columns of the code lined up; stock objects are never
        // deleted.
        SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_FIXED_FONT)), FALSE);
        closeButton_ = NewControl(Handle(), L"BUTTON", "Close", WS_TABSTOP | BS_PUSHBUTTON, kCloseButtonId);
        // Both focusable controls take the Escape subclass, so Escape closes the window wherever
        // the focus is.
        SetWindowSubclass(text_, &EscapeCloses, kEscapeSubclassId, 0);
        SetWindowSubclass(closeButton_, &EscapeCloses, kEscapeSubclassId, 0);
        Layout();
        Loaded();
    }
    // A multi-line edit control breaks lines only at CR LF, so the text's line breaks are
    // converted first.
    void SetText(const std::string& text) { ui::SetWindowText(text_, WindowsLineBreaks(text)); }
    HWND TextControl() const { return text_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SIZE) Layout();
        return FormWindowBase::HandleMessage(message, wParam, lParam);
    }

private:
    void Layout() {
        // WM_SIZE can arrive inside CreateTopLevel, before the controls exist.
        if (text_ == nullptr) return;
        const SIZE client = ClientSize(Handle());
        // The text fills the client area above the button, with one margin between them. For a 624
        // by 441 client, the text is 608 by 392 at (8,8) and ends at 400, and the button starts at
        // 441 - 8 - 25 = 408.
        MoveWindow(text_, kMargin, kMargin, client.cx - 2 * kMargin, client.cy - 3 * kMargin - kButtonHeight, TRUE);
        MoveWindow(closeButton_, kMargin, client.cy - kMargin - kButtonHeight, client.cx - 2 * kMargin,
                   kButtonHeight, TRUE);
    }
    HWND text_ = nullptr;
};

// GDI+ for the life of the program, started at the first picture.
bool PicturesReady() {
    // Runs once, in a thread-safe way. The result is cached, so a failed start is not retried and
    // every later picture comes back nullptr; the token is kept nowhere, so GDI+ is never shut
    // down.
    static const bool ready = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return ready;
}

// A PNG file as a bitmap on the button face; nullptr when it cannot be read.
HBITMAP LoadPicture(const std::string& path) {
    if (!PicturesReady()) return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(Wide(path).c_str()));
    // Both checks are needed, since FromFile can return an object whose status reports the
    // failure.
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok) return nullptr;
    HBITMAP bitmap = nullptr;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Transparent parts of the PNG are filled with the button-face colour. The caller owns the
    // returned bitmap and must delete it.
    picture->GetHBITMAP(Gdiplus::Color(GetRValue(face), GetGValue(face), GetBValue(face)), &bitmap);
    return bitmap;
}

class HelpWindow : public FormWindowBase {
public:
    HelpWindow(FormHandlers handlers, HWND owner, const std::string& programFolder)
        : FormWindowBase(std::move(handlers)) {
        RECT room{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &room, 0);
        // The width is capped at 90% of the work area. On a 1024 by 600 work area this gives
        // min(1000, 921) = 921 wide and min(520, 540) = 520 high.
        const int width = std::min(kHelpWindowWidth, static_cast<int>((room.right - room.left) * kMostOfScreen));
        const int height = std::min(kHelpWindowHeight, static_cast<int>((room.bottom - room.top) * kMostOfScreen));
        CreateTopLevel(L"TolvarinHelpWindow", "Form3", WS_OVERLAPPEDWINDOW, width, height, owner);
        // The labels and pictures are never addressed by id, so each gets -1.
        label1_ = NewControl(Handle(), L"STATIC", "Excel 2010", SS_LEFT, -1);
        label2_ = NewControl(Handle(), L"STATIC", "Excel 2003", SS_LEFT, -1);
        // Pictures show at their natural size from their top left corner; what does
        // not fit the room is cut at the right and bottom.
        image1_ = NewControl(Handle(), L"STATIC", "", SS_BITMAP, -1);
        image2_ = NewControl(Handle(), L"STATIC", "", SS_BITMAP, -1);
        // A missing or unreadable file leaves the picture nullptr and its image control empty.
        picture1_ = LoadPicture(programFolder + "\\help\\excel2010-access.png");
        picture2_ = LoadPicture(programFolder + "\\help\\excel2003-access.png");
        if (picture1_) SendMessageW(image1_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture1_));
        if (picture2_) SendMessageW(image2_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture2_));
        label3_ = NewControl(Handle(), L"STATIC",
                             "Please make sure your Excel options are set to allow access to macros", SS_LEFT, -1);
        closeButton_ = NewControl(Handle(), L"BUTTON", "Close", WS_TABSTOP | BS_PUSHBUTTON, kCloseButtonId);
        SetWindowSubclass(closeButton_, &EscapeCloses, kEscapeSubclassId, 0);
        Layout();
        Loaded();
    }
    // The static controls only show the bitmaps; this window made them and deletes them.
    ~HelpWindow() override {
        if (picture1_) DeleteObject(picture1_);
        if (picture2_) DeleteObject(picture2_);
    }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SIZE) Layout();
        return FormWindowBase::HandleMessage(message, wParam, lParam);
    }

private:
    static SIZE PictureSize(HBITMAP picture) {
        BITMAP facts{};
        // Gives 0 by 0 for a missing picture or one whose facts cannot be read.
        if (picture == nullptr || !GetObjectW(picture, sizeof facts, &facts)) return {0, 0};
        return {facts.bmWidth, facts.bmHeight};
    }
    void Layout() {
        // closeButton_ is created last, so this waits until every control exists, including during
        // CreateTopLevel's own WM_SIZE.
        if (closeButton_ == nullptr) return;
        const SIZE client = ClientSize(Handle());
        const SIZE second = PictureSize(picture2_);
        // The second picture is right-aligned but never starts left of the middle. For a 984-wide
        // client and a 400-wide picture, max(576, 492) = 576. A 600-wide picture starts at 492 and
        // is cut at the right. With no picture it starts at 976, and its control gets zero width.
        const int secondLeft = std::max<int>(client.cx - kMargin - second.cx, client.cx / 2);
        const int picturesTop = kMargin + kLabelHeight + 4;
        // Leaves room below for label3 and the button. For a 481-high client: 481 - 24 - 25 - 18 =
        // 414, label3 runs from 422 to 440, and the button starts at 448.
        const int picturesBottom = client.cy - 3 * kMargin - kButtonHeight - kLabelHeight;
        MoveWindow(label1_, kMargin, kMargin, 200, kLabelHeight, TRUE);
        MoveWindow(label2_, secondLeft, kMargin, 200, kLabelHeight, TRUE);
        MoveWindow(image1_, kMargin, picturesTop, secondLeft - 2 * kMargin, picturesBottom - picturesTop, TRUE);
        MoveWindow(image2_, secondLeft, picturesTop, client.cx - secondLeft - kMargin, picturesBottom - picturesTop,
                   TRUE);
        MoveWindow(label3_, kMargin, picturesBottom + kMargin, client.cx - 2 * kMargin, kLabelHeight, TRUE);
        MoveWindow(closeButton_, kMargin, client.cy - kMargin - kButtonHeight, client.cx - 2 * kMargin,
                   kButtonHeight, TRUE);
    }
    HWND label1_ = nullptr, label2_ = nullptr, label3_ = nullptr, image1_ = nullptr, image2_ = nullptr;
    HBITMAP picture1_ = nullptr, picture2_ = nullptr;
};

// Each window has one instance, gone when closed.
CodeWindow*& OpenCode() {
    // Points at the stack object only while ShowCodeWindow runs, and is nullptr otherwise.
    static CodeWindow* window = nullptr;
    return window;
}

std::unique_ptr<HelpWindow>& OpenHelp() {
    // Owns the help window; after the user closes it, the object stays here with its window
    // destroyed until the next show or CloseFormWindows.
    static std::unique_ptr<HelpWindow> window;
    return window;
}

}  // namespace

void ShowCodeWindow(FormHandlers handlers, HWND owner, const std::string& text, const std::string& caption) {
    CodeWindow window(std::move(handlers), owner);
    // Published before the modal loop so that CloseFormWindows can end the window from outside it.
    OpenCode() = &window;
    window.SetText(text);
    window.SetCaption(caption);
    ShowWindow(window.Handle(), SW_SHOW);
    // The text takes the focus, so keys and Escape reach it straight away.
    SetFocus(window.TextControl());
    // Returns once the window is closed, by its Close button, Escape or CloseFormWindows; then the
    // pointer is cleared before the window goes out of scope.
    RunModal(window.Handle(), owner, [&window] { return window.Closed(); });
    OpenCode() = nullptr;
}

void ShowAccessHelpWindow(FormHandlers handlers, HWND owner, const std::string& programFolder) {
    std::unique_ptr<HelpWindow>& window = OpenHelp();
    // An open help window is reused, so this call's handlers and folder are used only when a new
    // window is made.
    if (window && window->Closed()) window.reset();
    if (!window) window = std::make_unique<HelpWindow>(std::move(handlers), owner, programFolder);
    ShowWindow(window->Handle(), SW_SHOW);
    SetForegroundWindow(window->Handle());
}

void CloseFormWindows() {
    // Close makes Closed true, which ends the modal loop; the object itself goes when
    // ShowCodeWindow returns.
    if (OpenCode() != nullptr) OpenCode()->Close();
    if (OpenHelp()) OpenHelp().reset();
}

HWND OpenCodeWindow() { return OpenCode() ? OpenCode()->Handle() : nullptr; }

HWND OpenHelpWindow() {
    const std::unique_ptr<HelpWindow>& window = OpenHelp();
    // A help window that was closed but not yet dropped counts as none.
    return window && !window->Closed() ? window->Handle() : nullptr;
}

}  // namespace tolvarin::ui
