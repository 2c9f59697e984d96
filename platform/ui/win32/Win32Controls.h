#pragma once
// The native controls of a window behind the control members the procedures use.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace tolvarin::ui {

// A report-view list: the path in its first column, what the last run made of the
// row in words in the status column beside it.
class Win32ListView : public ListView {
public:
    explicit Win32ListView(HWND list = nullptr) : list_(list) {}
    void Attach(HWND list) { list_ = list; }
    HWND Handle() const { return list_; }

    int Count() const override;
    void Add(const std::string& text) override;
    void Remove(int index) override;
    void Clear() override;
    std::string Text(int index) const override;
    void SetText(int index, const std::string& text) override;
    int SelectedIndex() const override;
    std::vector<int> SelectedIndexes() const override;
    void Select(int index) override;
    void EnsureVisible(int index) override;
    RowStatus Status(int index) const override;
    void SetStatus(int index, const RowStatus& status) override;

    // The caption column, the status column after it; widths in twips at the
    // screen's logical resolution.
    void AddColumnHeader(const std::string& text);
    int ColumnCount() const { return columns_; }
    void SetColumnHeaderText(int column, const std::string& text);
    void SetColumnWidthTwips(int column, int twips);
    // The row under a point of the list's client area, 1-based; 0 for none.
    int RowAt(POINT point) const;
    // A row's height in pixels.
    int RowHeight() const;

private:
    void check(int index) const;
    HWND list_;
    int columns_ = 0;
    // Kept beside the rows, as the rows themselves hold text only.
    std::vector<RowStatus> statuses_;
};

// A drop-down list: what an entry shows (its caption) may say more than the text it
// is found by.
class Win32ComboBox : public ComboBox {
public:
    explicit Win32ComboBox(HWND combo = nullptr) : combo_(combo) {}
    void Attach(HWND combo) { combo_ = combo; }
    void Clear() override;
    void AddItem(const std::string& text) override;
    int ListCount() const override;
    int ListIndex() const override;
    void SetListIndex(int index) override;
    std::string List(int index) const override;
    void SetFocus() override;
    void SetItemToolTip(int index, const std::string& text) override;
    std::string ItemToolTip(int index) const override;
    void SetItemCaption(int index, const std::string& caption) override;
    std::string ItemCaption(int index) const override;

private:
    void check(int index, const char* message) const;
    HWND combo_;
    std::vector<std::string> texts_;
    std::vector<std::string> toolTips_;
    std::vector<std::string> captions_;
};

class Win32TextBox : public TextBox {
public:
    explicit Win32TextBox(HWND edit = nullptr) : edit_(edit) {}
    void Attach(HWND edit) { edit_ = edit; }
    std::string Text() const override;
    void SetText(const std::string& text) override;

private:
    HWND edit_;
};

// A window's pointer: 0 the control's own, 1 the arrow, 11 the wait cursor, 99 the
// custom cursor (the arrow while none is loaded). The window asks Cursor() when
// Windows asks it for one.
class Win32WindowPointer : public WindowPointer {
public:
    int MousePointer() const override { return pointer_; }
    void SetMousePointer(int pointer) override;
    void SetCustomCursor(HCURSOR cursor) { custom_ = cursor; }
    // The cursor to show now; nullptr leaves the control's own.
    HCURSOR Cursor() const;

private:
    int pointer_ = kPointerDefault;
    HCURSOR custom_ = nullptr;
};

// The window's text of a control, and setting it.
std::string WindowText(HWND window);
void SetWindowText(HWND window, const std::string& text);

}  // namespace tolvarin::ui
