/*
 * Subclasses a list view's window so that its raw mouse, key and file-drop messages become calls
 * on the ListEventHandlers callbacks. A press on a row picks the row to carry in dragIndex_, which
 * counts from 1 and uses 0 for none. Moves made while the button is held ask CarryOnto where that
 * row goes. Releasing the button, or losing capture, ends the carry through EndCarry. Each
 * callback runs inside reporting, which turns an exception into a ReportFailure call. The object
 * must outlive the subclass, and its destructor removes it.
 */
#include "platform/ui/win32/FileListEvents.h"

#include <commctrl.h>
#include <shellapi.h>

#include <utility>
#include <vector>

#include "platform/excelfile/text/WidePaths.h"

namespace tolvarin::ui {

namespace {

// RemoveWindowSubclass needs this same id and procedure for the destructor to undo the subclass.
constexpr UINT_PTR kListSubclassId = 2;
// The effect a drop of files has: they are copied into the list, never moved.
constexpr int kDropEffectCopy = 1;

// The drag picture as a pointer whose hot spot is its top left corner.
HCURSOR LoadDragCursor(const std::string& path) {
    // GetIconInfo hands over copies of the icon's bitmaps, which are deleted once
    // CreateIconIndirect has built the cursor from them; fIcon FALSE makes the hot spot count.
    HICON icon = static_cast<HICON>(
        LoadImageW(nullptr, excelfile::text::Wide(path).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    if (icon == nullptr) return nullptr;
    ICONINFO facts{};
    HCURSOR cursor = nullptr;
    if (GetIconInfo(icon, &facts)) {
        facts.fIcon = FALSE;
        facts.xHotspot = 0;
        facts.yHotspot = 0;
        cursor = CreateIconIndirect(&facts);
        if (facts.hbmMask) DeleteObject(facts.hbmMask);
        if (facts.hbmColor) DeleteObject(facts.hbmColor);
    }
    DestroyIcon(icon);
    return cursor;
}

// GetKeyState below zero means the key was down when the current message was sent; each key held
// adds its mask bit.
int ShiftState() {
    return (GetKeyState(VK_SHIFT) < 0 ? kShiftMask : 0) | (GetKeyState(VK_CONTROL) < 0 ? kCtrlMask : 0) |
           (GetKeyState(VK_MENU) < 0 ? kAltMask : 0);
}

}  // namespace

FileListEvents::FileListEvents(ListEventHandlers handlers, Win32ListView& list, std::string programFolder)
    : handlers_(std::move(handlers)), list_(list), programFolder_(std::move(programFolder)) {
    SetWindowSubclass(list_.Handle(), &FileListEvents::ListMessages, kListSubclassId,
                      reinterpret_cast<DWORD_PTR>(this));
    DragAcceptFiles(list_.Handle(), TRUE);
}

FileListEvents::~FileListEvents() {
    if (dragCursor_) DestroyCursor(dragCursor_);
    if (IsWindow(list_.Handle())) {
        DragAcceptFiles(list_.Handle(), FALSE);
        RemoveWindowSubclass(list_.Handle(), &FileListEvents::ListMessages, kListSubclassId);
    }
}

template <typename Step>
void FileListEvents::reporting(const char* handler, Step step) {
    // No exception may leave through the window procedure, so each one is caught and reported
    // under the handler's name.
    try {
        step();
    } catch (...) {
        if (handlers_.ReportFailure) handlers_.ReportFailure(handler);
    }
}

void FileListEvents::FocusMoved(int index) {
    if (dragging_ && dragIndex_ != 0 && index >= 1) dragIndex_ = index;
}

void FileListEvents::ItemClick() {
    // The drag picture is read at every click; without it the list shows the arrow.
    if (dragCursor_) DestroyCursor(dragCursor_);
    dragCursor_ = LoadDragCursor(programFolder_ + "\\drag.ico");
    listPointer_.SetCustomCursor(dragCursor_);
    listPointer_.SetMousePointer(kPointerCustom);
    // Of several selected rows, the one pressed is carried.
    const int focused = static_cast<int>(SendMessageW(list_.Handle(), LVM_GETNEXTITEM, -1, LVNI_FOCUSED));
    const bool selected =
        focused >= 0 && (SendMessageW(list_.Handle(), LVM_GETITEMSTATE, focused, LVIS_SELECTED) & LVIS_SELECTED);
    // The focused index counts from 0 and the carried one from 1, so focused row 3 gives 4. When
    // no row is focused, or the focused row is not selected, the result is 0 and nothing is
    // carried.
    dragIndex_ = selected ? focused + 1 : 0;
}

void FileListEvents::MouseDown() { dragging_ = true; }

void FileListEvents::MouseMove(POINT clientPoint) {
    if (handlers_.MouseMove) handlers_.MouseMove();
    // MouseMove is reported on every move; the carry itself needs the button down, a row picked
    // and a CarryOnto handler.
    if (!dragging_ || dragIndex_ == 0 || !handlers_.CarryOnto) return;
    const int hitIndex = list_.RowAt(clientPoint);
    RECT client{};
    GetClientRect(list_.Handle(), &client);
    // The rows' part of the list: below the column headers.
    RECT header{};
    HWND headerControl = reinterpret_cast<HWND>(SendMessageW(list_.Handle(), LVM_GETHEADER, 0, 0));
    int top = 0;
    if (headerControl != nullptr && IsWindowVisible(headerControl) && GetWindowRect(headerControl, &header))
        top = header.bottom - header.top;
    // Both the y and the height are measured from below the header: with a 24-pixel header, y 100
    // and client bottom 300, CarryOnto gets 76 and 276. A result outside 1 to Count leaves the
    // carried row unchanged.
    const int carried = handlers_.CarryOnto(dragIndex_, hitIndex, clientPoint.y - top, client.bottom - top,
                                            list_.RowHeight());
    if (carried >= 1 && carried <= list_.Count()) dragIndex_ = carried;
}

void FileListEvents::MouseUp() {
    // EndCarry runs only while dragging_ is set; when both the capture change and the button-up
    // report one release, the second call ends nothing.
    if (dragging_ && handlers_.EndCarry) handlers_.EndCarry();
    dragging_ = false;
    listPointer_.SetMousePointer(kPointerArrow);
}

void FileListEvents::Drop(HDROP drop) {
    std::vector<std::string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        // The length leaves out the terminating null, so the buffer takes one more character and
        // is cut back after the copy.
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(length);
        paths.push_back(excelfile::text::Narrow(path));
    }
    // The drop handle is released here, so every path has been copied out before it.
    DragFinish(drop);
    // Explorer's drops carry file paths only; the logic still says whether it takes them.
    if (handlers_.DragOver && handlers_.DragOver(true, kDropEffectCopy) == 0) return;
    if (handlers_.DragDrop) handlers_.DragDrop(paths);
}

LRESULT CALLBACK FileListEvents::ListMessages(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                              DWORD_PTR self) {
    auto* events = reinterpret_cast<FileListEvents*>(self);
    if (events == nullptr) return DefSubclassProc(list, message, wParam, lParam);
    return events->listMessage(message, wParam, lParam);
}

LRESULT FileListEvents::listMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND list = list_.Handle();
    switch (message) {
        case WM_LBUTTONDOWN: {
            SetFocus(list);
            // The list selects the row under the pointer itself; its own drag
            // detection waits for the button to go up or the pointer to move away.
            const LRESULT result = DefSubclassProc(list, message, wParam, lParam);
            // The values pass through short so that a point left of or above the list, possible
            // under capture, stays negative.
            POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (list_.RowAt(point) != 0) reporting("ListView1_ItemClick", [&] { ItemClick(); });
            reporting("ListView1_MouseDown", [&] { MouseDown(); });
            if (GetKeyState(VK_LBUTTON) < 0) {
                SetCapture(list);
            } else {
                // The button went up while the list waited: the click is whole.
                reporting("ListView1_MouseUp", [&] { MouseUp(); });
            }
            return result;
        }
        case WM_MOUSEMOVE: {
            POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            reporting("ListView1_MouseMove", [&] { MouseMove(point); });
            // While carrying, the gesture alone selects.
            if (dragging_) return 0;
            break;
        }
        case WM_LBUTTONUP:
            if (GetCapture() == list) ReleaseCapture();
            reporting("ListView1_MouseUp", [&] { MouseUp(); });
            break;
        case WM_CAPTURECHANGED:
            // lParam names the window taking capture; losing it to any other window, or to none,
            // ends the carry as a release would.
            if (dragging_ && reinterpret_cast<HWND>(lParam) != list)
                reporting("ListView1_MouseUp", [&] { MouseUp(); });
            break;
        case WM_LBUTTONDBLCLK:
            reporting("ListView1_DblClick", [&] {
                if (handlers_.DblClick) handlers_.DblClick();
            });
            return 0;
        case WM_KEYDOWN: {
            int code = 0;
            if (wParam == VK_DELETE) code = kDeleteKeyCode;
            else if (wParam == 'Z' && GetKeyState(VK_CONTROL) < 0) code = kZKeyCode;
            // Only Delete and Ctrl+Z reach KeyDown; any other key goes to the list unchanged.
            if (code == 0) break;
            reporting("ListView1_KeyDown", [&] {
                if (handlers_.KeyDown) handlers_.KeyDown(code, ShiftState());
            });
            return 0;
        }
        case WM_DROPFILES:
            reporting("ListView1_OLEDragDrop", [&] { Drop(reinterpret_cast<HDROP>(wParam)); });
            return 0;
        case WM_SETCURSOR:
            // This applies only over the list's client area, and only when a custom pointer is
            // set; otherwise the list's default pointer applies.
            if (reinterpret_cast<HWND>(wParam) == list && LOWORD(lParam) == HTCLIENT) {
                if (HCURSOR cursor = listPointer_.Cursor()) {
                    SetCursor(cursor);
                    return TRUE;
                }
            }
            break;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

}  // namespace tolvarin::ui
