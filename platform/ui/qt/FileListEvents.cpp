#include "platform/ui/qt/FileListEvents.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTreeWidget>
#include <QUrl>
#include <utility>


namespace tolvarin {

FileListEvents::FileListEvents(ui::ListEventHandlers handlers, QTreeWidget* tree, std::string programFolder)
    : QObject(tree), handlers_(std::move(handlers)), tree_(tree), programFolder_(std::move(programFolder)),
      listPointer_(tree->viewport()) {
    // The gesture moves rows itself: the view neither starts drags nor scrolls on its own.
    tree_->setDragEnabled(false);
    tree_->setAutoScroll(false);
    tree_->setAcceptDrops(true);
    tree_->viewport()->setAcceptDrops(true);
    tree_->viewport()->setMouseTracking(true);
    tree_->installEventFilter(this);
    tree_->viewport()->installEventFilter(this);
    // The view does not scroll on its own, so the keyboard's current row is brought
    // into view here: Delete must never act on a row the user cannot see. The gesture
    // scrolls by its own rule.
    QObject::connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (current && !dragging_) tree_->scrollToItem(current);
        // While the button is held the logic selects the carried row wherever it
        // takes it, between moves too (a row held at the list's edge travels on).
        if (current && dragging_ && dragItem_.isValid())
            dragItem_ = QPersistentModelIndex(tree_->indexFromItem(current));
    });
    QObject::connect(tree_, &QTreeWidget::itemPressed, this, [this] {
        try {
            ListView1_ItemClick();
        } catch (...) {
            handlers_.ReportFailure("ListView1_ItemClick");
        }
    });
}

int FileListEvents::DragItemIndex() const { return dragItem_.isValid() ? dragItem_.row() + 1 : 0; }

void FileListEvents::ListView1_ItemClick() {
    // The drag picture is read at every click; without it the list shows the arrow.
    const QPixmap picture(QString::fromStdString(programFolder_) + "/drag.ico", "ICO");
    if (picture.isNull())
        listPointer_.ClearCustomCursor();
    else
        listPointer_.SetCustomCursor(QCursor(picture, 0, 0));
    listPointer_.SetMousePointer(ui::kPointerCustom);
    tree_->setDragEnabled(false);
    // Of several selected rows, the one pressed is carried.
    QTreeWidgetItem* current = tree_->currentItem();
    dragItem_ = current && current->isSelected() ? QPersistentModelIndex(tree_->indexFromItem(current))
                                                 : QPersistentModelIndex();
}

void FileListEvents::ListView1_MouseDown() { dragging_ = true; }

void FileListEvents::ListView1_MouseMove(const QPoint& viewportPosition) {
    handlers_.MouseMove();
    if (!dragging_) return;
    const int dragIndex = DragItemIndex();
    if (dragIndex == 0) return;
    QTreeWidgetItem* hitItem = tree_->itemAt(viewportPosition);
    const int hitIndex = hitItem ? tree_->indexOfTopLevelItem(hitItem) + 1 : 0;
    QTreeWidgetItem* sized = hitItem ? hitItem : tree_->topLevelItem(dragIndex - 1);
    const int band = qMax(tree_->visualItemRect(sized).height(), 1);
    const int carried =
        handlers_.CarryOnto(dragIndex, hitIndex, viewportPosition.y(), tree_->viewport()->height(), band);
    if (carried >= 1 && carried <= tree_->topLevelItemCount())
        dragItem_ = QPersistentModelIndex(tree_->indexFromItem(tree_->topLevelItem(carried - 1)));
}

void FileListEvents::ListView1_MouseUp() {
    if (dragging_ && handlers_.EndCarry) handlers_.EndCarry();
    dragging_ = false;
    listPointer_.SetMousePointer(ui::kPointerArrow);
}

bool FileListEvents::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        int code = 0;
        if (key->key() == Qt::Key_Delete) code = ui::kDeleteKeyCode;
        else if (key->key() == Qt::Key_Z && (modifiers & Qt::ControlModifier)) code = ui::kZKeyCode;
        if (code == 0) return false;
        const int shift = ((modifiers & Qt::ShiftModifier) ? ui::kShiftMask : 0) |
                          ((modifiers & Qt::ControlModifier) ? ui::kCtrlMask : 0) |
                          ((modifiers & Qt::AltModifier) ? ui::kAltMask : 0);
        try {
            handlers_.KeyDown(code, shift);
        } catch (...) {
            handlers_.ReportFailure("ListView1_KeyDown");
        }
        return true;
    }
    if (watched == tree_->viewport()) return viewportEvent(event);
    return false;
}

bool FileListEvents::viewportEvent(QEvent* event) {
    const char* handler = "";
    try {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                handler = "ListView1_MouseDown";
                ListView1_MouseDown();
                return false;
            case QEvent::MouseMove:
                handler = "ListView1_MouseMove";
                ListView1_MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
                // While carrying, the gesture alone selects: the view's own drag
                // selection would follow the pointer onto whatever row a scroll
                // brought under it and split the highlight from the carried row.
                return dragging_;
            case QEvent::MouseButtonRelease:
                handler = "ListView1_MouseUp";
                ListView1_MouseUp();
                return false;
            case QEvent::MouseButtonDblClick:
                handler = "ListView1_DblClick";
                handlers_.DblClick();
                return true;
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                handler = "ListView1_OLEDragOver";
                auto* drag = static_cast<QDragMoveEvent*>(event);
                bool offersFiles = false;
                if (drag->mimeData()->hasUrls())
                    for (const QUrl& url : drag->mimeData()->urls()) offersFiles |= url.isLocalFile();
                const int effect = handlers_.DragOver(offersFiles, static_cast<int>(drag->proposedAction()));
                if (effect == 0) {
                    drag->ignore();
                } else {
                    drag->setDropAction(static_cast<Qt::DropAction>(effect));
                    drag->accept();
                }
                return true;
            }
            case QEvent::Drop: {
                handler = "ListView1_OLEDragDrop";
                auto* drop = static_cast<QDropEvent*>(event);
                std::vector<std::string> paths;
                for (const QUrl& url : drop->mimeData()->urls())
                    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
                drop->acceptProposedAction();
                handlers_.DragDrop(paths);
                return true;
            }
            default: return false;
        }
    } catch (...) {
        handlers_.ReportFailure(handler);
        return true;
    }
}

}  // namespace tolvarin
