#pragma once
// The file list's Qt events: mouse, keys and drops on the list's view.
#include <QObject>
#include <QPersistentModelIndex>
#include <string>

#include "platform/ui/ListEvents.h"
#include "platform/ui/qt/QtControls.h"

class QPoint;
class QTreeWidget;

namespace tolvarin {

// The list's events on the main window, handed on to the list's logic; the carried
// row and the drag picture are kept here.
class FileListEvents : public QObject {
public:
    FileListEvents(ui::ListEventHandlers handlers, QTreeWidget* tree, std::string programFolder);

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
    ui::ListEventHandlers handlers_;
    QTreeWidget* tree_;
    std::string programFolder_;
    ui::QtWidgetPointer listPointer_;
    QPersistentModelIndex dragItem_;
    bool dragging_ = false;
};

}  // namespace tolvarin
