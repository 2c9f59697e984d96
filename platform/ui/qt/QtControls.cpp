/*
 * Adapts Qt widgets to the control interfaces the procedures use: a QTreeWidget as a 1-based list
 * view with a status on each row, a QComboBox, a QLineEdit and a widget's mouse pointer. Row and
 * column indexes arrive 1-based and are shifted to Qt's 0-based ones after a range check that
 * throws Failure with an error number. Combo indexes stay 0-based. A row's status kind and text
 * live in item data roles, and every change to the text or the status rebuilds the tooltip from
 * both. LastColumnFill is created the first time the last column is given a width, and from then
 * on keeps that column stretched to the viewport.
 */
#include "platform/ui/qt/QtControls.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QStyle>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "platform/Failure.h"

namespace tolvarin::ui {

namespace {
// The error numbers Failure carries for a bad list row or column, and for a bad combo index or
// value.
constexpr long kIndexOutOfBounds = 35600;
constexpr long kInvalidPropertyValue = 380;
QString Q(const std::string& text) { return QString::fromStdString(text); }

// What the last run made of a row, kept on its item: the kind and the words.
constexpr int kStatusKindRole = Qt::UserRole + 2;
constexpr int kStatusTextRole = Qt::UserRole + 3;

// A row shows its path as far as the column reaches, and a sign of its status; the
// tooltip shows all the path, and the status in words under it.
void ShowRowToolTip(QTreeWidgetItem* item) {
    const QString status = item->data(0, kStatusTextRole).toString();
    // For example, the text "C:\a.xlsx" with the status "Changed" gives the tooltip "C:\a.xlsx", a
    // line break, then "Changed"; an empty status gives the path alone.
    item->setToolTip(0, status.isEmpty() ? item->text(0) : item->text(0) + "\n" + status);
}

// Every text change goes through here, so the tooltip always matches the text.
void SetRowText(QTreeWidgetItem* item, const std::string& text) {
    item->setText(0, Q(text));
    ShowRowToolTip(item);
}

QIcon StatusIcon(RowOutcomeKind kind) {
    QStyle* style = QApplication::style();
    switch (kind) {
        case RowOutcomeKind::Changed: return style->standardIcon(QStyle::SP_DialogApplyButton);
        case RowOutcomeKind::AlreadyPresent: return style->standardIcon(QStyle::SP_MessageBoxInformation);
        case RowOutcomeKind::NotChanged: return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case RowOutcomeKind::NotReached: return style->standardIcon(QStyle::SP_MediaPause);
        case RowOutcomeKind::ListedTwice: return style->standardIcon(QStyle::SP_FileLinkIcon);
        case RowOutcomeKind::None: break;
    }
    // None, and any kind not listed, yields an empty icon, which clears the sign a row had before.
    return {};
}

// The name a combo entry is found by, where its caption says more.
constexpr int kEntryNameRole = Qt::UserRole + 1;
}  // namespace

// Keeps the last column at least as wide as the list, so a row reads and highlights
// across the whole list, while a column set or dragged wider than the list stays so.
class LastColumnFill : public QObject {
public:
    // Parented to the tree, so the tree deletes it. Stretching is turned off because this class
    // sizes the last section itself.
    explicit LastColumnFill(QTreeWidget* tree) : QObject(tree), tree_(tree) {
        tree_->header()->setStretchLastSection(false);
        tree_->viewport()->installEventFilter(this);
        connect(tree_->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            // applying_ skips the resize that apply() makes itself, so only a drag of the last
            // divider changes chosen_.
            if (applying_ || section != tree_->columnCount() - 1) return;
            chosen_ = size;  // the user dragged the divider
            apply();
        });
    }

    void SetChosenWidth(int pixels) {
        chosen_ = pixels;
        apply();
    }

protected:
    // Returns false so the viewport still handles its own resize.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) apply();
        return false;
    }

private:
    void apply() {
        const int last = tree_->columnCount() - 1;
        int others = 0;
        for (int column = 0; column < last; ++column) others += tree_->columnWidth(column);
        // For example, with a 600 px viewport and 200 px in the other columns, a chosen 300 gives
        // 400 and a chosen 500 gives 500.
        const int width = qMax(chosen_, tree_->viewport()->width() - others);
        // An unchanged width is skipped so no sectionResized signal is emitted for nothing.
        if (width == tree_->columnWidth(last)) return;
        applying_ = true;
        tree_->setColumnWidth(last, width);
        applying_ = false;
    }

    QTreeWidget* tree_;
    int chosen_ = 0;
    bool applying_ = false;
};

QtListView::QtListView(QTreeWidget* tree) : tree_(tree) {
    // Until the window adds its column the list shows no header.
    tree_->setColumnCount(1);
    // A single empty placeholder label, which the first AddColumnHeader replaces.
    tree_->setHeaderLabels({QString()});
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    tree_->setUniformRowHeights(true);
    tree_->setSortingEnabled(false);
}

int QtListView::Count() const { return tree_->topLevelItemCount(); }

void QtListView::Add(const std::string& text) { SetRowText(new QTreeWidgetItem(tree_), text); }

void QtListView::Remove(int index) {
    check(index);
    // takeTopLevelItem only detaches the item, so it has to be deleted here.
    delete tree_->takeTopLevelItem(index - 1);
}

void QtListView::Clear() { tree_->clear(); }

std::string QtListView::Text(int index) const {
    check(index);
    return tree_->topLevelItem(index - 1)->text(0).toStdString();
}

void QtListView::SetText(int index, const std::string& text) {
    check(index);
    SetRowText(tree_->topLevelItem(index - 1), text);
}

int QtListView::SelectedIndex() const {
    // Of several selected rows, the one the user acted on last.
    QTreeWidgetItem* current = tree_->currentItem();
    // The current item counts only while it is selected. The +1 makes the index 1-based, and 0
    // means nothing is selected.
    if (current && current->isSelected()) return tree_->indexOfTopLevelItem(current) + 1;
    const std::vector<int> selected = SelectedIndexes();
    return selected.empty() ? 0 : selected.front();
}

std::vector<int> QtListView::SelectedIndexes() const {
    std::vector<int> indexes;
    for (QTreeWidgetItem* item : tree_->selectedItems()) indexes.push_back(tree_->indexOfTopLevelItem(item) + 1);
    // selectedItems comes in the order the rows were selected; sorting gives callers the rows in
    // list order.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

void QtListView::Select(int index) {
    check(index);
    // Not setCurrentItem: that reads the keyboard's modifiers, so a Shift held
    // while a row is carried would select a range.
    const QModelIndex row = tree_->indexFromItem(tree_->topLevelItem(index - 1));
    // ClearAndSelect together with Rows drops any other selection and selects the whole row.
    tree_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

RowStatus QtListView::Status(int index) const {
    check(index);
    const QTreeWidgetItem* item = tree_->topLevelItem(index - 1);
    // A row that was never given a status reads as kind 0, because an unset QVariant converts to
    // 0, and as empty text.
    return {static_cast<RowOutcomeKind>(item->data(0, kStatusKindRole).toInt()),
            item->data(0, kStatusTextRole).toString().toStdString()};
}

void QtListView::SetStatus(int index, const RowStatus& status) {
    check(index);
    QTreeWidgetItem* item = tree_->topLevelItem(index - 1);
    item->setData(0, kStatusKindRole, static_cast<int>(status.kind));
    item->setData(0, kStatusTextRole, Q(status.text));
    item->setIcon(0, StatusIcon(status.kind));
    ShowRowToolTip(item);
}

void QtListView::EnsureVisible(int index) {
    check(index);
    tree_->scrollToItem(tree_->topLevelItem(index - 1));
}

void QtListView::AddColumnHeader(const std::string& text) {
    // columns_ counts the headers added so far, not the tree's columns: the tree already has one
    // column, so the first header relabels it and shows the header.
    if (columns_ == 0) {
        tree_->setHeaderLabels({Q(text)});
        tree_->setHeaderHidden(false);
    } else {
        tree_->setColumnCount(columns_ + 1);
        tree_->headerItem()->setText(columns_, Q(text));
    }
    ++columns_;
}

int QtListView::ColumnCount() const { return columns_; }

void QtListView::SetColumnHeaderText(int column, const std::string& text) {
    if (column < 1 || column > columns_) throw Failure(kIndexOutOfBounds, "Index out of bounds");
    tree_->headerItem()->setText(column - 1, Q(text));
}

void QtListView::SetColumnWidthTwips(int column, int twips) {
    if (column < 1 || column > columns_) throw Failure(kIndexOutOfBounds, "Index out of bounds");
    // There are 1440 twips in an inch: 2880 twips at 96 dpi gives 192 px, rounded to the nearest
    // pixel.
    const int pixels = static_cast<int>(std::lround(twips * tree_->logicalDpiX() / 1440.0));
    // Only the last column goes through LastColumnFill; the others take the width exactly.
    if (column < columns_) {
        tree_->setColumnWidth(column - 1, pixels);
        return;
    }
    // Created once, on the first width given to the last column.
    if (!lastColumnFill_) lastColumnFill_ = new LastColumnFill(tree_);
    lastColumnFill_->SetChosenWidth(pixels);
}

void QtListView::check(int index) const {
    // Valid rows are 1 to Count(), so every call on an empty list throws.
    if (index < 1 || index > Count()) throw Failure(kIndexOutOfBounds, "Index out of bounds");
}

void QtComboBox::Clear() { combo_->clear(); }
void QtComboBox::AddItem(const std::string& text) {
    combo_->addItem(Q(text));
    // The name is stored apart from the caption, so List() still returns it after SetItemCaption
    // changes the shown text.
    combo_->setItemData(combo_->count() - 1, Q(text), kEntryNameRole);
}
int QtComboBox::ListCount() const { return combo_->count(); }
int QtComboBox::ListIndex() const { return combo_->currentIndex(); }

void QtComboBox::SetListIndex(int index) {
    // -1 is allowed and leaves no entry selected.
    if (index < -1 || index >= ListCount()) throw Failure(kInvalidPropertyValue, "Invalid property value");
    combo_->setCurrentIndex(index);
}

std::string QtComboBox::List(int index) const {
    if (index < 0 || index >= ListCount()) throw Failure(kInvalidPropertyValue, "Invalid property array index");
    const QVariant name = combo_->itemData(index, kEntryNameRole);
    // An entry without a stored name falls back to its caption.
    return (name.isValid() ? name.toString() : combo_->itemText(index)).toStdString();
}

void QtComboBox::SetFocus() { combo_->setFocus(); }

void QtComboBox::SetItemToolTip(int index, const std::string& text) {
    if (index < 0 || index >= combo_->count()) throw Failure(kInvalidPropertyValue, "Invalid property value");
    combo_->setItemData(index, Q(text), Qt::ToolTipRole);
}

std::string QtComboBox::ItemToolTip(int index) const {
    // Not range-checked: for a missing index, itemData gives an invalid QVariant, so the result is
    // an empty string.
    return combo_->itemData(index, Qt::ToolTipRole).toString().toStdString();
}

void QtComboBox::SetItemCaption(int index, const std::string& caption) {
    if (index < 0 || index >= combo_->count()) throw Failure(kInvalidPropertyValue, "Invalid property value");
    combo_->setItemText(index, Q(caption));
}

std::string QtComboBox::ItemCaption(int index) const {
    if (index < 0 || index >= combo_->count()) throw Failure(kInvalidPropertyValue, "Invalid property array index");
    return combo_->itemText(index).toStdString();
}

std::string QtTextBox::Text() const { return edit_->text().toStdString(); }
void QtTextBox::SetText(const std::string& text) { edit_->setText(Q(text)); }

void QtWidgetPointer::SetMousePointer(int pointer) {
    // Each setter stores its value and then reapplies, so a custom cursor loaded while another
    // state is showing appears only once the pointer becomes custom.
    pointer_ = pointer;
    apply();
}

void QtWidgetPointer::SetCustomCursor(const QCursor& cursor) {
    custom_ = cursor;
    apply();
}

void QtWidgetPointer::ClearCustomCursor() {
    custom_.reset();
    apply();
}

void QtWidgetPointer::apply() {
    switch (pointer_) {
        // unsetCursor lets the widget take its parent's cursor again; unknown values get the
        // arrow.
        case kPointerDefault: widget_->unsetCursor(); break;
        case kPointerBusy: widget_->setCursor(Qt::WaitCursor); break;
        case kPointerCustom: widget_->setCursor(custom_ ? *custom_ : QCursor(Qt::ArrowCursor)); break;
        default: widget_->setCursor(Qt::ArrowCursor); break;
    }
}

}  // namespace tolvarin::ui
