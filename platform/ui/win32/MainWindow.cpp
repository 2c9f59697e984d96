/*
 * Builds the main window's native controls and places them from the bottom up on every WM_SIZE. It
 * turns control notifications into MainWindowEvents calls: buttons by number taken from their
 * control id, the check box, the combo box, mouse moves, F1 and the request to close. It also
 * passes list focus changes to FileListEvents. events_ may be null, and every route checks it
 * before calling. Closing asks the events first, and the window destroys itself only when no
 * events are set. Run holds the window's own message loop, which EndEventLoop or a close without
 * events ends.
 */
#include "platform/ui/win32/MainWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "platform/excelfile/text/WidePaths.h"
#include "platform/ui/win32/FormWindows.h"

namespace tolvarin::ui {

namespace {

// Buttons are numbered from 1; their control ids keep clear of IDOK and IDCANCEL,
// which Enter and Escape send.
constexpr int kFirstButtonId = 100;
constexpr int kListId = 10;
constexpr int kText1Id = 11;
constexpr int kCombo1Id = 12;
constexpr int kCheck1Id = 13;
// Passed to SetWindowSubclass for every button, so ButtonMessages is installed once on each.
constexpr UINT_PTR kButtonSubclassId = 3;

// Wide enough for the path column the logic sets (7000 twips) and the status column beside it.
constexpr int kFirstWidth = 920;
constexpr int kFirstHeight = 560;
// Below this the controls overlap.
constexpr int kSmallestWidth = 560;
// Below this size the controls overlap, so WM_GETMINMAXINFO refuses any smaller size.
constexpr int kSmallestHeight = 360;

constexpr int kMargin = 8;
constexpr int kGap = 6;
constexpr int kButtonHeight = 25;
constexpr int kListButtonWidth = 200;
constexpr int kLabelWidth = 76;
constexpr int kFrameCaptionHeight = 18;
constexpr int kEditHeight = 23;
constexpr int kSmallButtonWidth = 32;
constexpr int kViewCodeWidth = 100;
constexpr int kStartWidth = 140;
constexpr int kHelpWidth = 90;
constexpr int kComboDropHeight = 320;

constexpr const char* kListToolTip =
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to "
    "reveal full names.";

struct ButtonFacts {
    int number;
    const char* caption;
};

}  // namespace

// Must run in this order: the controls need the window handle, layOut needs the controls, and the
// dialogs need the handle as their owner.
Win32MainWindow::Win32MainWindow() {
    // No WS_CLIPCHILDREN: the frame paints only its outline, and what lies inside it is
    // the window's own background, which must then be painted.
    CreateTopLevel(L"TolvarinMainWindow", "", WS_OVERLAPPEDWINDOW, kFirstWidth, kFirstHeight,
                   nullptr);
    buildControls();
    layOut();
    fileDialog_.SetOwner(Handle());
    folderDialog_.SetOwner(Handle());
}

Win32MainWindow::~Win32MainWindow() {
    // List events go first, with the edge timer stopped, and then the side windows are closed,
    // while the main window still exists.
    DetachListEvents();
    CloseFormWindows();
}

void Win32MainWindow::buildControls() {
    HWND window = Handle();
    auto button = [&](int number, const char* caption) {
        // A button's id is 100 plus its number, so buttons 1 to 8 get ids 101 to 108, which
        // WM_COMMAND maps back. The subclass carries this, so ButtonMessages can reach the events.
        HWND control = NewControl(window, L"BUTTON", caption, WS_TABSTOP | BS_PUSHBUTTON, kFirstButtonId + number);
        SetWindowSubclass(control, &Win32MainWindow::ButtonMessages, kButtonSubclassId,
                          reinterpret_cast<DWORD_PTR>(this));
        buttons_[number - 1] = control;
    };
    // Created in the Tab order: the window from top to bottom, left to right.
    HWND list = NewControl(window, WC_LISTVIEWW, "",
                           WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER, kListId,
                           WS_EX_CLIENTEDGE);
    listView_.Attach(list);
    // A click anywhere on a row selects it, not only a click on the first column's text.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    // Until the window adds its column the list shows no header.
    SetWindowLongPtrW(list, GWL_STYLE, GetWindowLongPtrW(list, GWL_STYLE) | LVS_NOCOLUMNHEADER);
    // The numbers are the ones the logic uses; the order of these calls, not the numbers, sets the
    // Tab order.
    button(3, "Add Excel File(s)");
    button(6, "Add All Excel File(s) In Folder");
    button(5, "Clear List");
    button(8, "Load Sample/Example Files");
    button(4, "Help");
    frame1_ = NewControl(window, L"BUTTON", "Macro Location", BS_GROUPBOX, -1);
    label1_ = NewControl(window, L"STATIC", "Excel File:", SS_LEFT | SS_CENTERIMAGE, -1);
    text1_ = NewControl(window, L"EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, kText1Id, WS_EX_CLIENTEDGE);
    text_.Attach(text1_);
    button(1, "...");
    label2_ = NewControl(window, L"STATIC", "Macro:", SS_LEFT | SS_CENTERIMAGE, -1);
    combo1_ = NewControl(window, WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kCombo1Id);
    combo_.Attach(combo1_);
    button(2, "View Code");
    check1_ = NewControl(window, L"BUTTON", "Skip workbooks that already contain this macro",
                         WS_TABSTOP | BS_AUTOCHECKBOX, kCheck1Id);
    button(7, "&Start Tolvarin");

    // TTS_ALWAYSTIP shows the tip even when the window is not active.
    listToolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                   window, nullptr, GetModuleHandleW(nullptr), nullptr);
    static std::wstring tip = excelfile::text::Wide(kListToolTip);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes uId the list's handle, so the tip covers the whole list. TTF_SUBCLASS
    // lets the tooltip watch the list's mouse messages itself, without relaying them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(list);
    tool.lpszText = tip.data();
    SendMessageW(listToolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The tip wraps at 400 pixels instead of showing as one long line.
    SendMessageW(listToolTip_, TTM_SETMAXTIPWIDTH, 0, 400);
}

std::vector<HWND> Win32MainWindow::TabOrder() const {
    std::vector<HWND> order;
    // Walks the tab stops until the walk wraps back to the first; the result is empty when no
    // control is a tab stop.
    HWND control = GetNextDlgTabItem(Handle(), nullptr, FALSE);
    HWND first = control;
    while (control != nullptr) {
        order.push_back(control);
        control = GetNextDlgTabItem(Handle(), control, FALSE);
        if (control == first) break;
    }
    return order;
}

void Win32MainWindow::layOut() {
    const SIZE client = ClientSize(Handle());
    const int right = client.cx - kMargin;
    // From the bottom up: the start button, the frame, the help button; the list takes the rest.
    const int startTop = client.cy - kMargin - kButtonHeight;
    // The caption, three rows of edit height, two gaps, a bottom margin and 4 pixels: 18 + 69 + 12
    // + 8 + 4 = 111.
    const int frameHeight = kFrameCaptionHeight + 3 * kEditHeight + 2 * kGap + kMargin + 4;
    const int frameTop = startTop - kGap - frameHeight;
    // For a 500-high client: startTop = 467, frameTop = 467 - 6 - 111 = 350, helpTop = 319, and
    // the list ends at 313.
    const int helpTop = frameTop - kGap - kButtonHeight;
    const int listBottom = helpTop - kGap;
    const int listRight = right - kListButtonWidth - kGap;
    // All the moves are applied together at EndDeferWindowPos, so the controls are not redrawn one
    // by one.
    HDWP moves = BeginDeferWindowPos(20);
    auto place = [&](HWND control, int left, int top, int width, int height) {
        // Sizes are clamped at zero, because a very small client would give negative sizes.
        moves = DeferWindowPos(moves, control, nullptr, left, top, std::max(width, 0), std::max(height, 0),
                               SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(listView_.Handle(), kMargin, kMargin, listRight - kMargin, listBottom - kMargin);
    int top = kMargin;
    // The same top-to-bottom order as they were created in, beside the list.
    for (int number : {3, 6, 5, 8}) {
        place(Button(number), right - kListButtonWidth, top, kListButtonWidth, kButtonHeight);
        top += kButtonHeight + kGap;
    }
    place(Button(4), right - kHelpWidth, helpTop, kHelpWidth, kButtonHeight);

    place(frame1_, kMargin, frameTop, right - kMargin, frameHeight);
    // Controls sit one margin inside the frame, which itself sits one margin inside the window.
    const int inner = kMargin + kMargin;
    const int innerRight = right - kMargin;
    const int row1 = frameTop + kFrameCaptionHeight;
    const int row2 = row1 + kEditHeight + kGap;
    const int row3 = row2 + kEditHeight + kGap;
    const int fieldLeft = inner + kLabelWidth;
    place(label1_, inner, row1, kLabelWidth - kGap, kEditHeight);
    // Fills the row from fieldLeft (16 + 76 = 92) to the "..." button. For a 904-wide client,
    // innerRight is 888 and the width is 888 - 32 - 6 - 92 = 758.
    place(text1_, fieldLeft, row1, innerRight - kSmallButtonWidth - kGap - fieldLeft, kEditHeight);
    place(Button(1), innerRight - kSmallButtonWidth, row1, kSmallButtonWidth, kEditHeight);
    place(label2_, inner, row2, kLabelWidth - kGap, kEditHeight);
    // A drop-down list's height includes its open list.
    place(combo1_, fieldLeft, row2, innerRight - kViewCodeWidth - kGap - fieldLeft, kComboDropHeight);
    place(Button(2), innerRight - kViewCodeWidth, row2, kViewCodeWidth, kEditHeight);
    // Under the macro list it belongs to.
    place(check1_, fieldLeft, row3, innerRight - fieldLeft, kEditHeight);

    place(Button(7), right - kStartWidth, startTop, kStartWidth, kButtonHeight);
    if (moves) EndDeferWindowPos(moves);
}

void Win32MainWindow::AttachListEvents(ListEventHandlers handlers, const std::string& programFolder) {
    programFolder_ = programFolder;
    // The folder is kept for the help window's pictures. A new FileListEvents replaces any earlier
    // one.
    listEvents_ = std::make_unique<FileListEvents>(std::move(handlers), listView_, programFolder);
}

void Win32MainWindow::DetachListEvents() {
    edgeTimer_.Stop();
    listEvents_.reset();
}

bool Win32MainWindow::Check1Value() const { return SendMessageW(check1_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void Win32MainWindow::SetCheck1Value(bool ticked) {
    // An unchanged value sends no click, so setting the same value twice reports only once.
    if (ticked == Check1Value()) return;
    SendMessageW(check1_, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
    // Set by the program or ticked by the user: the box's click either way.
    if (events_) events_->Check1Click();
}

void Win32MainWindow::SetCaption(const std::string& caption) { ui::SetWindowText(Handle(), caption); }

void Win32MainWindow::ShowApplicationIcon() {
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ApplicationIconHandle(false)));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ApplicationIconHandle(true)));
}

void Win32MainWindow::ApplySkin(const std::string&) {
    // Windows draws the window in the user's own colours: no skin.
}

bool Win32MainWindow::LoadHandPointer(const std::string& programFolder) {
    HCURSOR hand = static_cast<HCURSOR>(LoadImageW(nullptr, excelfile::text::Wide(programFolder + "\\HAND-M.CUR").c_str(),
                                                   IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    // On failure the pointer keeps whatever cursor it had.
    if (hand == nullptr) return false;
    pointer_.SetCustomCursor(hand);
    return true;
}

RunProgress* Win32MainWindow::NewProgressWindow() {
    // Replaces any earlier progress window; the returned pointer is valid until the next call or
    // the main window's end.
    progress_ = std::make_unique<Win32ProgressWindow>(Handle());
    return progress_.get();
}

void Win32MainWindow::SetControlsEnabled(bool enabled) {
    // The controls one by one: the window itself stays enabled, so it can still be asked to close.
    for (HWND control = GetWindow(Handle(), GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT))
        EnableWindow(control, enabled);
}

void Win32MainWindow::SetButtonEnabled(int number, bool enabled) {
    // Numbers outside 1 to 8 are ignored here, because Button itself does no range check.
    if (number >= 1 && number <= 8) EnableWindow(Button(number), enabled);
}

WindowPlacement Win32MainWindow::Placement() const {
    RECT frame{};
    GetWindowRect(Handle(), &frame);
    // The outer frame in screen coordinates, borders and title bar included, which SetPlacement
    // takes back in the same form.
    return {frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
}

void Win32MainWindow::SetPlacement(const WindowPlacement& placement) {
    const RECT wanted{placement.left, placement.top, placement.left + placement.width,
                      placement.top + placement.height};
    // A screen that is gone (a second monitor unplugged) must not take the window with it.
    HMONITOR monitor = MonitorFromRect(&wanted, MONITOR_DEFAULTTONULL);
    if (monitor == nullptr) return;
    MONITORINFO facts{};
    facts.cbSize = sizeof facts;
    if (!GetMonitorInfoW(monitor, &facts)) return;
    const RECT& room = facts.rcWork;
    // The position is kept as given, and the size is capped to that monitor's work area. A width
    // of 2000 on a 1920-wide work area becomes 1920.
    SetWindowPos(Handle(), nullptr, placement.left, placement.top,
                 std::min<int>(placement.width, room.right - room.left),
                 std::min<int>(placement.height, room.bottom - room.top), SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32MainWindow::ShowCodeWindow(FormHandlers handlers, const std::string& text, const std::string& caption) {
    ui::ShowCodeWindow(std::move(handlers), Handle(), text, caption);
}

void Win32MainWindow::ShowAccessHelpWindow(FormHandlers handlers) {
    ui::ShowAccessHelpWindow(std::move(handlers), Handle(), programFolder_);
}

void Win32MainWindow::CloseOtherWindows() { CloseFormWindows(); }

void Win32MainWindow::PumpEvents() { PumpWaitingMessages(); }

// Ends Run's loop with exit code 0.
void Win32MainWindow::EndEventLoop() { PostQuitMessage(0); }

int Win32MainWindow::Run() {
    ShowWindow(Handle(), SW_SHOW);
    UpdateWindow(Handle());
    // The list takes the focus first, so the keys act on it from the start.
    SetFocus(listView_.Handle());
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        // GetMessageW gives -1 on an error, and Run then returns 1 without waiting for WM_QUIT.
        if (got < 0) return 1;
        DispatchWindowMessage(message);
    }
    // After WM_QUIT, wParam holds the code that was given to PostQuitMessage.
    return static_cast<int>(message.wParam);
}

void Win32MainWindow::close() {
    // A true result from QueryUnload cancels the close.
    if (events_ && events_->QueryUnload()) return;
    if (events_) {
        // With events present, FormUnload decides what happens next, and the window is not
        // destroyed here.
        events_->FormUnload();
        return;
    }
    DestroyWindow(Handle());
    PostQuitMessage(0);
}

LRESULT CALLBACK Win32MainWindow::ButtonMessages(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                 DWORD_PTR self) {
    auto* window = reinterpret_cast<Win32MainWindow*>(self);
    // Every mouse move over any button is reported, and then the button gets its normal handling.
    if (message == WM_MOUSEMOVE && window && window->events_) window->events_->PushButtonMouseMove();
    return DefSubclassProc(button, message, wParam, lParam);
}

LRESULT Win32MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if (!events_) break;
            // Only ids 101 to 108 count. For example, id 107 gives button 7, "&Start Tolvarin".
            if (id > kFirstButtonId && id <= kFirstButtonId + 8 && code == BN_CLICKED) {
                events_->PushButtonClick(id - kFirstButtonId);
                return 0;
            }
            if (id == kCheck1Id && code == BN_CLICKED) {
                events_->Check1Click();
                return 0;
            }
            if (id == kCombo1Id && code == CBN_SELCHANGE) {
                events_->Combo1Click();
                return 0;
            }
            break;
        }
        case WM_NOTIFY: {
            const auto* note = reinterpret_cast<const NMHDR*>(lParam);
            if (note->idFrom == kListId && note->code == LVN_ITEMCHANGED && listEvents_) {
                const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
                // Reports only the moment a row gains focus, not when it loses it, and makes the
                // index 1-based: row 0 becomes 1.
                if ((change->uNewState & LVIS_FOCUSED) && !(change->uOldState & LVIS_FOCUSED))
                    listEvents_->FocusMoved(change->iItem + 1);
            }
            break;
        }
        case WM_HELP:
            // F1 asks for help as the "Help" button does.
            if (events_ && IsWindowEnabled(Button(4))) events_->PushButtonClick(4);
            return TRUE;
        case WM_MOUSEMOVE: {
            if (!events_) break;
            // The short casts keep coordinates left of or above the client area negative.
            POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            RECT frame{};
            GetWindowRect(frame1_, &frame);
            // A group box lets mouse moves through to its parent, so they arrive here and are told
            // apart by the frame's rectangle in client coordinates.
            MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&frame), 2);
            if (PtInRect(&frame, point)) events_->Frame1MouseMove();
            else events_->FormMouseMove();
            break;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                // The custom pointer applies only over the client area; without one, the default
                // handling picks the cursor.
                if (HCURSOR cursor = pointer_.Cursor()) {
                    SetCursor(cursor);
                    return TRUE;
                }
            }
            break;
        case WM_CTLCOLORSTATIC: {
            // Labels, the check box and the read-only path on the window's button face.
            HDC context = reinterpret_cast<HDC>(wParam);
            SetBkColor(context, GetSysColor(COLOR_BTNFACE));
            // A system colour brush belongs to Windows and is never deleted.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_SIZE:
            layOut();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            // Only the smallest size is limited; the window can grow without limit.
            limits->ptMinTrackSize = {kSmallestWidth, kSmallestHeight};
            return 0;
        }
        case WM_CLOSE:
            close();
            return 0;
    }
    return Win32Window::HandleMessage(message, wParam, lParam);
}

}  // namespace tolvarin::ui
