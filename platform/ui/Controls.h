#pragma once
// The members of the window controls that the system's procedures use. The main
// window hands in its Qt widgets behind these; the command line hands in the plain
// stand-ins of PlainControls.h. Indexes follow the controls: list rows from 1,
// combo entries from 0.
#include <string>
#include <vector>

namespace tolvarin::ui {

// Mouse pointer states of a window.
constexpr int kPointerDefault = 0;
constexpr int kPointerArrow = 1;
constexpr int kPointerBusy = 11;
constexpr int kPointerCustom = 99;

// What the last run made of a row, as the list shows it: a sign of its kind, and
// the words in the row's hint.
enum class RowOutcomeKind { None, Changed, AlreadyPresent, NotChanged, NotReached, ListedTwice };

struct RowStatus {
    RowOutcomeKind kind = RowOutcomeKind::None;
    std::string text;
    bool operator==(const RowStatus&) const = default;
};

class ListView {
public:
    virtual ~ListView() = default;
    virtual int Count() const = 0;                      // ListItems.Count
    virtual void Add(const std::string& text) = 0;      // ListItems.Add, appends at the bottom
    virtual void Remove(int index) = 0;                 // ListItems.Remove, 1-based
    virtual void Clear() = 0;                           // ListItems.Clear
    virtual std::string Text(int index) const = 0;      // 1-based
    virtual void SetText(int index, const std::string& text) = 0;
    virtual int SelectedIndex() const = 0;              // SelectedItem.Index, 0 when none
    // Every selected row, in ascending order; a list that selects one row at a time
    // gives that row.
    virtual std::vector<int> SelectedIndexes() const {
        const int selected = SelectedIndex();
        return selected == 0 ? std::vector<int>{} : std::vector<int>{selected};
    }
    // Makes index the one selected row and the current one.
    virtual void Select(int index) = 0;
    virtual void EnsureVisible(int index) = 0;
    // What the last run made of the row, shown with its path. It belongs to the row:
    // it goes with the row when the row is removed, and is never carried to the row
    // that takes its place.
    virtual RowStatus Status(int index) const = 0;
    virtual void SetStatus(int index, const RowStatus& status) = 0;
};

class ComboBox {
public:
    virtual ~ComboBox() = default;
    virtual void Clear() = 0;
    virtual void AddItem(const std::string& text) = 0;
    virtual int ListCount() const = 0;
    virtual int ListIndex() const = 0;                  // -1 when nothing is selected
    virtual void SetListIndex(int index) = 0;
    virtual std::string List(int index) const = 0;      // 0-based
    virtual void SetFocus() = 0;
    // The hint shown while the pointer rests on an entry (0-based).
    virtual void SetItemToolTip(int index, const std::string& text) = 0;
    virtual std::string ItemToolTip(int index) const = 0;
    // What an entry shows where that is more than its text (0-based): List(index)
    // stays the text, which is what the entry is found by.
    virtual void SetItemCaption(int index, const std::string& caption) = 0;
    virtual std::string ItemCaption(int index) const = 0;
};

class TextBox {
public:
    virtual ~TextBox() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
};

// A window's mouse pointer setting.
class WindowPointer {
public:
    virtual ~WindowPointer() = default;
    virtual int MousePointer() const = 0;
    virtual void SetMousePointer(int pointer) = 0;
};

// The open-file dialog, with the properties the system sets before showing it.
// ShowOpen leaves FileName empty on cancel, the full path for one pick, or the
// folder followed by NUL and each name for several picks; a dialog that cannot
// hold the result throws Failure(errors::kDialogResultTooLong).
class FileDialog {
public:
    virtual ~FileDialog() = default;
    std::string FileName;
    long Flags = 0;
    std::string DialogTitle;
    std::string Filter;
    virtual void ShowOpen() = 0;
};

// Flags of the open dialog.
constexpr long cdlOFNReadOnly = 0x1;
constexpr long cdlOFNAllowMultiselect = 0x200;
constexpr long cdlOFNExplorer = 0x80000;
constexpr long cdlOFNLongNames = 0x200000;

// The platform's folder-choosing dialog: a modal choice of one folder, with a
// title and an initial selection; "" on cancel.
class FolderDialog {
public:
    virtual ~FolderDialog() = default;
    virtual std::string Browse(const std::string& title, const std::string& startFolder) = 0;
};

}  // namespace tolvarin::ui
