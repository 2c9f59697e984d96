#pragma once
// The file list: its rows, their removal and clearing, the path clean-up of joined
// paths, and the mouse gesture that moves a row by swapping texts.
#include <QObject>
#include <QPersistentModelIndex>
#include <string>

#include "base/AppContext.h"
#include "platform/ui/QtControls.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace tolvarin {

constexpr int kDeleteKeyCode = 46;

// Pairs of separators become one. On a path written with backslashes (no "/" in it)
// a leading run of backslashes becomes exactly two (a UNC prefix; a single one gains
// a second) and every later pair becomes one, left to right, so three become two.
// On a path with "/" the same holds for "/", except that a leading run becomes one
// "/", as POSIX has no UNC prefix; a backslash is then an ordinary character.
std::string CollapseDoubleBackslashes(const std::string& path);

// Removes the selected row unless the window is busy, the list is empty or no row is selected.
void RemoveSelectedRow(AppContext& form);
void ListView1_DblClick(AppContext& form);
// Acts on the Delete key (46) in any shift state.
void ListView1_KeyDown(AppContext& form, int keyCode, int shift);
// "Clear List".
void PushButton5_Click(AppContext& form);

// One step of the move gesture: the carried row and the row under the pointer swap
// texts unless the texts are equal. Returns true when they swapped; the hit row is then selected.
bool SwapCarriedRow(ui::ListView& list, int dragIndex, int hitIndex);

// After a swap onto hitIndex, the row to scroll into view: the row above when the
// pointer is within the band at the top of the list's viewport, the row below when
// it is within the band at the bottom; 0 for none.
int RowToRevealAfterSwap(int hitIndex, int rowCount, int pointerY, int viewportHeight, int band);

// The list's events on the main window: the gesture, removal, and drops handed on.
class FileListEvents : public QObject {
public:
    FileListEvents(AppContext& form, QTreeWidget* tree, std::string programFolder);

    // The row the gesture carries: it follows its item and turns invalid when the item goes.
    int DragItemIndex() const;
    bool Dragging() const { return dragging_; }
    const ui::QtWidgetPointer& ListPointer() const { return listPointer_; }

    void ListView1_ItemClick();
    void ListView1_MouseDown();
    void ListView1_MouseMove(const QPoint& viewportPosition);
    void ListView1_MouseUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool viewportEvent(QEvent* event);
    void reportFailure(const char* handler);
    AppContext& form_;
    QTreeWidget* tree_;
    std::string programFolder_;
    ui::QtWidgetPointer listPointer_;
    QPersistentModelIndex dragItem_;
    bool dragging_ = false;
};

}  // namespace tolvarin
