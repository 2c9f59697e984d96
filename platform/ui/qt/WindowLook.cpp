/*
 * Gives every window its shared look. The window and its plain controls get a button-face
 * background, the application icon is drawn in code at several sizes, and a hand pointer is read
 * from a cursor file in the program folder. The icon is drawn once and reused; the cursor file is
 * read anew on each call.
 */
#include "platform/ui/qt/WindowLook.h"

#include <QCheckBox>
#include <QCursor>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QWidget>
#include <QtEndian>

namespace tolvarin {

namespace {

// Without autofill a child widget leaves its background unpainted, so the Window colour set here
// would not show.
void PaintButtonFace(QWidget* widget, const QColor& face) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, face);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QPixmap DrawIcon(int size) {
    // A small sheet of rows with a green band on top: the look of a workbook list.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Everything is laid on a 16-unit grid, so each size draws the same picture; at size 32 a unit
    // is 2 pixels and the top band is 28 by 8.
    const qreal unit = size / 16.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF4, 0xF4, 0xF0));
    painter.drawRect(QRectF(1 * unit, 1 * unit, 14 * unit, 14 * unit));
    painter.setBrush(QColor(0x2E, 0x7D, 0x32));
    painter.drawRect(QRectF(1 * unit, 1 * unit, 14 * unit, 4 * unit));
    painter.setBrush(QColor(0x55, 0x55, 0x55));
    for (int row = 0; row < 4; ++row)
        painter.drawRect(QRectF(3 * unit, (6.5 + 2 * row) * unit, (row % 2 ? 7 : 10) * unit, unit));
    painter.setBrush(QColor(0xF9, 0xA8, 0x25));
    painter.drawEllipse(QRectF(10 * unit, 9.5 * unit, 5 * unit, 5 * unit));
    painter.setPen(QPen(QColor(0x33, 0x33, 0x33), qMax<qreal>(1, unit * 0.5)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(1 * unit, 1 * unit, 14 * unit - 1, 14 * unit - 1));
    return pixmap;
}

}  // namespace

void ApplyFormColors(QWidget* window) {
    if (!window) return;
    // The face is the window's own Button colour, so it follows the active palette.
    const QColor face = window->palette().color(QPalette::Button);
    PaintButtonFace(window, face);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child) ||
            qobject_cast<QGroupBox*>(child) || qobject_cast<QLabel*>(child))
            PaintButtonFace(child, face);
    }
}

QIcon ApplicationIcon() {
    // Built once, on the first call; every later call returns the same icon.
    static const QIcon icon = [] {
        QIcon drawn;
        for (int size : {16, 24, 32, 48, 64}) drawn.addPixmap(DrawIcon(size));
        return drawn;
    }();
    return icon;
}

QCursor LoadHandCursor(const std::string& programFolder) {
    const QString path = QString::fromStdString(programFolder) + "/HAND-M.CUR";
    QPixmap picture(path, "ICO");
    if (picture.isNull()) return QCursor(Qt::ArrowCursor);
    // A .cur file keeps its hot spot where an .ico keeps planes and bit count
    // (bytes 4 and 6 of the first directory entry, after the 6-byte header).
    int hotX = 0, hotY = 0;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(22);
        // Offset 2 of the header holds the file's type, 2 for a cursor; the 22 bytes cover the
        // 6-byte header and the first 16-byte entry. Any other file keeps the hot spot at 0,0.
        if (head.size() == 22 && qFromLittleEndian<quint16>(head.constData() + 2) == 2) {
            hotX = qFromLittleEndian<quint16>(head.constData() + 10);
            hotY = qFromLittleEndian<quint16>(head.constData() + 12);
        }
    }
    return QCursor(picture, hotX, hotY);
}

}  // namespace tolvarin
