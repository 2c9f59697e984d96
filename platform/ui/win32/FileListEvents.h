#pragma once
// The file list's own events: the mouse on it (the gesture that carries a row), its
// keys, a double click and files dropped from Explorer, handed on to the list's logic.
#include <windows.h>

#include <string>

#include "platform/ui/ListEvents.h"
#include "platform/ui/win32/Win32Controls.h"

namespace tolvarin::ui {

class FileListEvents {
public:
    FileListEvents(ListEventHandlers handlers, Win32ListView& list, std::string programFolder);
    ~FileListEvents();
    FileListEvents(const FileListEvents&) = delete;
    FileListEvents& operator=(const FileListEvents&) = delete;

    // The carried row, 1-based; 0 when none.
    int DragItemIndex() const { return dragIndex_; }
    bool Dragging() const { return dragging_; }
    const Win32WindowPointer& ListPointer() const { return listPointer_; }
    // A row took the focus (the logic selects the carried row wherever it takes it).
    void FocusMoved(int index);

    // The steps of the gesture and the drop, as the list's messages call them.
    void ItemClick();
    void MouseDown();
    void MouseMove(POINT clientPoint);
    void MouseUp();
    void Drop(HDROP drop);

private:
    static LRESULT CALLBACK ListMessages(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    LRESULT listMessage(UINT message, WPARAM wParam, LPARAM lParam);
    template <typename Step>
    void reporting(const char* handler, Step step);

    ListEventHandlers handlers_;
    Win32ListView& list_;
    std::string programFolder_;
    Win32WindowPointer listPointer_;
    HCURSOR dragCursor_ = nullptr;
    int dragIndex_ = 0;
    bool dragging_ = false;
};

}  // namespace tolvarin::ui
