/*
 * Wraps the native list view, combo box, edit box and window text behind the control interfaces,
 * converting between the program's narrow strings and the wide strings Windows takes through
 * Narrow and Wide. The list view numbers rows from 1 for its callers and from 0 for Windows, so
 * each member that takes a row index runs check first and then subtracts one. Row statuses live in
 * statuses_, which Add, Remove and Clear keep in step with the rows; they are copied into the
 * second column once AddColumnHeader has made it. The combo box keeps texts, tooltips and captions
 * in three parallel vectors that AddItem and Clear grow and empty together.
 */
#include "platform/ui/win32/Win32Controls.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/Failure.h"
#include "platform/excelfile/text/WidePaths.h"

namespace tolvarin::ui {

namespace {

constexpr long kIndexOutOfBounds = 35600;
constexpr long kInvalidPropertyValue = 380;
constexpr int kTwipsPerInch = 1440;
// The status column: wide enough for its longest words without the path losing room.
constexpr int kStatusColumnWidth = 220;
constexpr const char* kStatusColumnCaption = "Status";

using excelfile::text::Narrow;
using excelfile::text::Wide;

// Falls back to 96 when the screen gives no device context or reports a resolution that is not
// positive.
int ScreenDotsPerInch() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// Starts with 1024 wide characters and doubles while the copy fills the buffer. For a
// 1500-character text, the first call returns 1023, which is size - 1, so the buffer grows to
// 2048; the second call returns 1500, which is below 2047, and the text is returned.
std::string ItemText(HWND list, int item, int column) {
    std::wstring buffer(1024, L'\0');
    for (;;) {
        LVITEMW entry{};
        entry.iSubItem = column;
        entry.pszText = buffer.data();
        entry.cchTextMax = static_cast<int>(buffer.size());
        const LRESULT length = SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&entry));
        // A text that filled the buffer may have been cut: ask again with more room.
        if (length < static_cast<LRESULT>(buffer.size()) - 1) return Narrow(std::wstring(buffer.data(), length));
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

// Only iSubItem and pszText are set, which is all LVM_SETITEMTEXTW reads; the wide copy is held in
// a local so it lives through the send.
void SetItemText(HWND list, int item, int column, const std::string& text) {
    std::wstring wide = Wide(text);
    LVITEMW entry{};
    entry.iSubItem = column;
    entry.pszText = wide.data();
    SendMessageW(list, LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&entry));
}

}  // namespace

// One extra character leaves room for the terminator. The result is cut to the count actually
// copied, and a failed copy counts as zero, which gives "".
std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return Narrow(text);
}

void SetWindowText(HWND window, const std::string& text) { SetWindowTextW(window, Wide(text).c_str()); }

int Win32ListView::Count() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }

// The new row goes at index Count(), the end. Its status is inserted at the position the list
// reports, so statuses_ keeps the list's order, and a refused insert throws before statuses_
// changes.
void Win32ListView::Add(const std::string& text) {
    std::wstring wide = Wide(text);
    LVITEMW entry{};
    entry.mask = LVIF_TEXT;
    entry.iItem = Count();
    entry.pszText = wide.data();
    const LRESULT added = SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&entry));
    if (added < 0) throw Failure(kInvalidPropertyValue, "The list took no more rows");
    statuses_.insert(statuses_.begin() + added, RowStatus{});
}

void Win32ListView::Remove(int index) {
    check(index);
    SendMessageW(list_, LVM_DELETEITEM, index - 1, 0);
    statuses_.erase(statuses_.begin() + (index - 1));
}

void Win32ListView::Clear() {
    SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
    statuses_.clear();
}

std::string Win32ListView::Text(int index) const {
    check(index);
    return ItemText(list_, index - 1, 0);
}

void Win32ListView::SetText(int index, const std::string& text) {
    check(index);
    SetItemText(list_, index - 1, 0, text);
}

// With nothing selected, LVM_GETNEXTITEM returns -1, so the result is 0; a focused row that is not
// selected gives way to the first selected row.
int Win32ListView::SelectedIndex() const {
    // Of several selected rows, the one the user acted on last.
    const int focused = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_FOCUSED));
    if (focused >= 0 && (SendMessageW(list_, LVM_GETITEMSTATE, focused, LVIS_SELECTED) & LVIS_SELECTED))
        return focused + 1;
    const int first = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
    return first + 1;
}

// Each call searches after the previous item, starting from -1, so the rows come back ascending
// and 1-based until the list returns -1.
std::vector<int> Win32ListView::SelectedIndexes() const {
    std::vector<int> indexes;
    int item = -1;
    while ((item = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, item, LVNI_SELECTED))) >= 0)
        indexes.push_back(item + 1);
    return indexes;
}

// An item index of -1 applies the state to every row, so all selection and focus is cleared first.
// The chosen row is then selected and focused, and it becomes the selection mark, the anchor a
// shift-click extends from.
void Win32ListView::Select(int index) {
    check(index);
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    LVITEMW chosen{};
    chosen.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list_, LVM_SETITEMSTATE, index - 1, reinterpret_cast<LPARAM>(&chosen));
    SendMessageW(list_, LVM_SETSELECTIONMARK, 0, index - 1);
}

void Win32ListView::EnsureVisible(int index) {
    check(index);
    SendMessageW(list_, LVM_ENSUREVISIBLE, index - 1, FALSE);
}

RowStatus Win32ListView::Status(int index) const {
    check(index);
    return statuses_[static_cast<std::size_t>(index - 1)];
}

// Before any column exists, the status is only stored; AddColumnHeader writes it into the row
// later.
void Win32ListView::SetStatus(int index, const RowStatus& status) {
    check(index);
    statuses_[static_cast<std::size_t>(index - 1)] = status;
    if (columns_ >= 2) SetItemText(list_, index - 1, 1, status.text);
}

// The first call makes two columns, so with "Path" it inserts "Path" at 0 and the status column at
// 1, and columns_ becomes 2. Each later call appends at columns_ with width 100, so "Size" goes to
// 2 and columns_ becomes 3.
void Win32ListView::AddColumnHeader(const std::string& text) {
    auto insert = [this](int at, const std::string& caption, int width) {
        std::wstring wide = Wide(caption);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = wide.data();
        column.cx = width;
        column.iSubItem = at;
        SendMessageW(list_, LVM_INSERTCOLUMNW, at, reinterpret_cast<LPARAM>(&column));
    };
    if (columns_ == 0) {
        // The list shows its header once it has a column to head.
        SetWindowLongPtrW(list_, GWL_STYLE, GetWindowLongPtrW(list_, GWL_STYLE) & ~LVS_NOCOLUMNHEADER);
        // The status column comes with the list's first column, so the rows' statuses
        // always have their place.
        insert(0, text, 400);
        insert(1, kStatusColumnCaption, kStatusColumnWidth);
        columns_ = 2;
        // Rows added before the columns existed get their stored statuses shown now.
        for (int row = 1; row <= Count(); ++row) SetItemText(list_, row - 1, 1, statuses_[row - 1].text);
        return;
    }
    insert(columns_, text, 100);
    ++columns_;
}

void Win32ListView::SetColumnHeaderText(int column, const std::string& text) {
    if (column < 1 || column > columns_) throw Failure(kIndexOutOfBounds, "Index out of bounds");
    std::wstring wide = Wide(text);
    LVCOLUMNW header{};
    header.mask = LVCF_TEXT;
    header.pszText = wide.data();
    SendMessageW(list_, LVM_SETCOLUMNW, column - 1, reinterpret_cast<LPARAM>(&header));
}

void Win32ListView::SetColumnWidthTwips(int column, int twips) {
    if (column < 1 || column > columns_) throw Failure(kIndexOutOfBounds, "Index out of bounds");
    // Scales by the screen resolution: 1440 twips at 96 dpi give 96 pixels, and 2880 twips at 120
    // dpi give 240.
    const int pixels = MulDiv(twips, ScreenDotsPerInch(), kTwipsPerInch);
    SendMessageW(list_, LVM_SETCOLUMNWIDTH, column - 1, pixels);
}

int Win32ListView::RowAt(POINT point) const {
    LVHITTESTINFO hit{};
    hit.pt = point;
    // The whole row counts, the status column too.
    const int item = static_cast<int>(SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // Points over empty space, or beside an item without being on it, give 0.
    return item >= 0 && (hit.flags & LVHT_ONITEM) ? item + 1 : 0;
}

// Measures the first row's bounds. With no rows it uses the small icon height instead, and both
// results are at least 1.
int Win32ListView::RowHeight() const {
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    if (Count() > 0 && SendMessageW(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds)))
        return std::max<int>(bounds.bottom - bounds.top, 1);
    return std::max(GetSystemMetrics(SM_CYSMICON), 1);
}

void Win32ListView::check(int index) const {
    if (index < 1 || index > Count()) throw Failure(kIndexOutOfBounds, "Index out of bounds");
}

// The control and the three vectors are emptied together, so indexes into them stay matched.
void Win32ComboBox::Clear() {
    SendMessageW(combo_, CB_RESETCONTENT, 0, 0);
    texts_.clear();
    toolTips_.clear();
    captions_.clear();
}

// A new entry's caption starts as its text, and its tooltip starts empty.
void Win32ComboBox::AddItem(const std::string& text) {
    SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
    texts_.push_back(text);
    toolTips_.emplace_back();
    captions_.push_back(text);
}

int Win32ComboBox::ListCount() const { return static_cast<int>(texts_.size()); }

int Win32ComboBox::ListIndex() const { return static_cast<int>(SendMessageW(combo_, CB_GETCURSEL, 0, 0)); }

// An index of -1 clears the choice. Setting the entry already chosen returns early, so no change
// notice is sent for it.
void Win32ComboBox::SetListIndex(int index) {
    if (index < -1 || index >= ListCount()) throw Failure(kInvalidPropertyValue, "Invalid property value");
    if (index == ListIndex()) return;
    SendMessageW(combo_, CB_SETCURSEL, index, 0);
    // A choice made by the program is a choice as the user's is: the window hears of it.
    SendMessageW(GetParent(combo_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo_), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo_));
}

std::string Win32ComboBox::List(int index) const {
    check(index, "Invalid property array index");
    return texts_[static_cast<std::size_t>(index)];
}

void Win32ComboBox::SetFocus() { ::SetFocus(combo_); }

void Win32ComboBox::SetItemToolTip(int index, const std::string& text) {
    check(index, "Invalid property value");
    toolTips_[static_cast<std::size_t>(index)] = text;
}

std::string Win32ComboBox::ItemToolTip(int index) const {
    check(index, "Invalid property array index");
    return toolTips_[static_cast<std::size_t>(index)];
}

// Deleting the chosen string clears the choice, so the choice is set again only when it was this
// entry.
void Win32ComboBox::SetItemCaption(int index, const std::string& caption) {
    check(index, "Invalid property value");
    captions_[static_cast<std::size_t>(index)] = caption;
    // The entry is replaced in its place, the choice kept.
    const LRESULT chosen = SendMessageW(combo_, CB_GETCURSEL, 0, 0);
    SendMessageW(combo_, CB_DELETESTRING, index, 0);
    SendMessageW(combo_, CB_INSERTSTRING, index, reinterpret_cast<LPARAM>(Wide(caption).c_str()));
    if (chosen == index) SendMessageW(combo_, CB_SETCURSEL, index, 0);
}

std::string Win32ComboBox::ItemCaption(int index) const {
    check(index, "Invalid property array index");
    return captions_[static_cast<std::size_t>(index)];
}

void Win32ComboBox::check(int index, const char* message) const {
    if (index < 0 || index >= ListCount()) throw Failure(kInvalidPropertyValue, message);
}

std::string Win32TextBox::Text() const { return WindowText(edit_); }

void Win32TextBox::SetText(const std::string& text) { ui::SetWindowText(edit_, text); }

// The stored pointer is what Cursor() reads later.
void Win32WindowPointer::SetMousePointer(int pointer) {
    pointer_ = pointer;
    // The busy pointer shows at once, while the mouse rests; the others at its next move.
    if (pointer == kPointerBusy) SetCursor(Cursor());
}

// Any number without its own case gets the arrow.
HCURSOR Win32WindowPointer::Cursor() const {
    switch (pointer_) {
        case kPointerDefault: return nullptr;
        case kPointerBusy: return LoadCursorW(nullptr, IDC_WAIT);
        case kPointerCustom: return custom_ ? custom_ : LoadCursorW(nullptr, IDC_ARROW);
        default: return LoadCursorW(nullptr, IDC_ARROW);
    }
}

}  // namespace tolvarin::ui
