#pragma once
// The Qt widgets of a window behind the control members the procedures use.
#include <QCursor>
#include <optional>

#include "platform/ui/Controls.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;
class QWidget;

namespace tolvarin::ui {

class LastColumnFill;

// A list view in report mode: one text per row, columns added by the window.
class QtListView : public ListView {
public:
    explicit QtListView(QTreeWidget* tree);
    int Count() const override;
    void Add(const std::string& text) override;
    void Remove(int index) override;
    void Clear() override;
    std::string Text(int index) const override;
    void SetText(int index, const std::string& text) override;
    int SelectedIndex() const override;
    void Select(int index) override;
    void EnsureVisible(int index) override;
    std::vector<int> SelectedIndexes() const override;
    RowStatus Status(int index) const override;
    void SetStatus(int index, const RowStatus& status) override;

    // ColumnHeaders.Add with the caption only, and the width of a column (1-based) in twips,
    // converted at the screen's logical resolution. The last column's width is where it
    // starts: it never ends short of the list's right edge.
    void AddColumnHeader(const std::string& text);
    int ColumnCount() const;
    void SetColumnHeaderText(int column, const std::string& text);
    void SetColumnWidthTwips(int column, int twips);

    QTreeWidget* Widget() const { return tree_; }

private:
    void check(int index) const;
    QTreeWidget* tree_;
    int columns_ = 0;
    LastColumnFill* lastColumnFill_ = nullptr;  // owned by the tree
};

class QtComboBox : public ComboBox {
public:
    explicit QtComboBox(QComboBox* combo) : combo_(combo) {}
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
    QComboBox* combo_;
};

class QtTextBox : public TextBox {
public:
    explicit QtTextBox(QLineEdit* edit) : edit_(edit) {}
    std::string Text() const override;
    void SetText(const std::string& text) override;

private:
    QLineEdit* edit_;
};

// The mouse pointer of a widget: 0 its default, 1 the arrow, 11 the wait cursor,
// 99 the custom image (the arrow while none is loaded).
class QtWidgetPointer : public WindowPointer {
public:
    explicit QtWidgetPointer(QWidget* widget) : widget_(widget) {}
    int MousePointer() const override { return pointer_; }
    void SetMousePointer(int pointer) override;
    // MouseIcon: the image of the custom state.
    void SetCustomCursor(const QCursor& cursor);
    void ClearCustomCursor();

private:
    void apply();
    QWidget* widget_;
    int pointer_ = kPointerDefault;
    std::optional<QCursor> custom_;
};

}  // namespace tolvarin::ui
