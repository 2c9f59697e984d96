/*
 * Paints two fixed-size pictures of the spreadsheet program's security dialogs with QPainter, each
 * showing the setting that trusts access to the code project ticked and ringed in red. The helpers
 * in the anonymous namespace draw the pieces: text, check boxes, radio buttons, shaded buttons and
 * the hand-drawn ring. Both public functions fill an RGB32 QImage and paint onto it through those
 * helpers. The helpers set pen, brush and font and leave them set, so every step sets its own
 * before it draws. All coordinates are absolute pixels chosen for the fixed image sizes.
 */
#include "AccessHelpPictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tolvarin {

namespace {

// Colours shared by both pictures, so the red ring, the control faces, the text and the outlines
// match.
const QColor kRed(0xD0, 0x10, 0x10);
const QColor kFace(0xF0, 0xF0, 0xF0);
const QColor kText(0x1E, 0x1E, 0x1E);
const QColor kEdge(0x8A, 0x8A, 0x8A);

// The size is set in pixels, not points, so the text keeps the same size in the image whatever the
// screen's resolution.
QFont UiFont(int pixelSize, bool bold = false) {
    QFont font("Sans Serif");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The point (x, y) is the left end of the text's baseline, not its top, so y sits near the bottom
// of the letters.
void Text(QPainter& p, int x, int y, const QString& text, const QFont& font, const QColor& color = kText) {
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPoint(x, y), text);
}

// The tick is a three-point path scaled by size, with a pen width of size/6, so a 16-pixel box
// gets a stroke of about 2.7 pixels. The brush is cleared before the path is drawn so that the
// path is not filled.
void CheckBox(QPainter& p, int x, int y, int size, bool ticked) {
    p.setPen(QPen(kEdge, 1));
    p.setBrush(Qt::white);
    p.drawRect(x, y, size, size);
    if (!ticked) return;
    p.setPen(QPen(kText, size / 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(x + size * 0.2, y + size * 0.55);
    tick.lineTo(x + size * 0.42, y + size * 0.78);
    tick.lineTo(x + size * 0.82, y + size * 0.22);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// The dot is centred: 0.28 + 0.44 + 0.28 of the size fills the box, so a 15-pixel button gets a
// 6.6-pixel dot starting 4.2 pixels in.
void RadioButton(QPainter& p, int x, int y, int size, bool chosen) {
    p.setPen(QPen(kEdge, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(x, y, size, size);
    if (!chosen) return;
    p.setPen(Qt::NoPen);
    p.setBrush(kText);
    p.drawEllipse(QRectF(x + size * 0.28, y + size * 0.28, size * 0.44, size * 0.44));
}

// The gradient runs from the rectangle's top edge to its bottom edge, light to darker, so the
// button looks raised. The caption is centred in the same rectangle.
void Button(QPainter& p, const QRect& r, const QString& caption, const QFont& font) {
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, QColor(0xFA, 0xFA, 0xFA));
    shade.setColorAt(1, QColor(0xDC, 0xDC, 0xDC));
    p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
    p.setBrush(shade);
    p.drawRoundedRect(r, 3, 3);
    p.setFont(font);
    p.setPen(kText);
    p.drawText(r, Qt::AlignCenter, caption);
}

// The red ring drawn by hand around the setting.
void RedCircle(QPainter& p, const QRectF& around) {
    // drawArc takes angles in sixteenths of a degree, so this arc starts at 20 degrees and sweeps
    // 70 degrees. The grown, shifted rectangle puts the second stroke just off the ring, near its
    // top right.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kRed, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(around);
    p.drawArc(around.adjusted(-3, 2, 5, -1), 20 * 16, 70 * 16);  // the overshoot of a quick stroke
}

}  // namespace

// The dialog is inset 8 pixels on each side (8 + 1078 = 1086, leaving 8 pixels to the 1094 edge),
// so a strip of desktop colour shows all around it.
QImage DrawExcel2010AccessPicture() {
    QImage image(1094, 765, QImage::Format_RGB32);
    image.fill(QColor(0x6E, 0x7E, 0x94));  // the desktop around the dialog
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    const QRect dialog(8, 8, 1078, 749);
    p.setPen(QPen(QColor(0x4A, 0x5A, 0x70), 1));
    p.setBrush(kFace);
    p.drawRect(dialog);

    // Title bar.
    QLinearGradient bar(0, 8, 0, 40);
    bar.setColorAt(0, QColor(0xE4, 0xEC, 0xF7));
    bar.setColorAt(1, QColor(0xC9, 0xD7, 0xEA));
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    p.drawRect(9, 9, 1077, 31);
    Text(p, 20, 30, "Trust Center", UiFont(14));
    p.setPen(QPen(kText, 2));
    p.drawLine(1058, 18, 1070, 30);
    p.drawLine(1070, 18, 1058, 30);

    // Left-hand list of pages, with the macro settings page chosen.
    const QStringList pages = {"Trusted Publishers", "Trusted Locations", "Trusted Documents", "Add-ins",
                               "ActiveX Settings",   "Macro Settings",    "Protected View",    "Message Bar",
                               "File Block Settings", "Privacy Options"};
    p.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1));
    p.setBrush(Qt::white);
    p.drawRect(20, 52, 210, 640);
    // Each row is 30 pixels high from y 60. "Macro Settings" is index 5, so its row top is 210 and
    // its highlight covers y 208 to 234, behind the text drawn at baseline 227.
    for (int i = 0; i < pages.size(); ++i) {
        const int top = 60 + i * 30;
        if (pages[i] == "Macro Settings") {
            p.setPen(QPen(QColor(0xE3, 0xB0, 0x45), 1));
            p.setBrush(QColor(0xFD, 0xE6, 0xA8));
            p.drawRect(24, top - 2, 202, 26);
        }
        Text(p, 34, top + 17, pages[i], UiFont(13));
    }

    // The macro settings page.
    const int left = 256;
    Text(p, left, 78, "Macro Settings", UiFont(15, true));
    p.setPen(QPen(QColor(0xB4, 0xC4, 0xDC), 1));
    p.drawLine(left, 88, 1066, 88);
    Text(p, left, 118, "Macro Settings", UiFont(13, true));
    const QStringList choices = {"Disable all macros without notification",
                                 "Disable all macros with notification",
                                 "Disable all macros except digitally signed macros",
                                 "Enable all macros (not recommended; potentially dangerous code can run)"};
    // The options are spaced 32 pixels apart from y 136, and only the second one (i == 1) is drawn
    // chosen.
    for (int i = 0; i < choices.size(); ++i) {
        const int top = 136 + i * 32;
        RadioButton(p, left + 14, top, 15, i == 1);
        Text(p, left + 40, top + 13, choices[i], UiFont(13));
    }

    Text(p, left, 300, "Developer Macro Settings", UiFont(13, true));
    p.setPen(QPen(QColor(0xB4, 0xC4, 0xDC), 1));
    p.drawLine(left + 200, 295, 1066, 295);
    CheckBox(p, left + 14, 320, 16, true);
    Text(p, left + 40, 334, "Trust access to the VBA project object model", UiFont(13));
    // The ring starts 16 pixels left of the page column and is 404 pixels wide, so it encloses the
    // check box at x 270 and the start of its label.
    RedCircle(p, QRectF(left - 16, 309, 404, 44));

    // Bottom buttons.
    p.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1));
    p.drawLine(20, 704, 1066, 704);
    Button(p, QRect(880, 716, 86, 28), "OK", UiFont(13));
    Button(p, QRect(976, 716, 86, 28), "Cancel", UiFont(13));
    return image;
}

// The smaller picture is 384 × 378. The fill colour is the face colour of the dialog itself, not
// of a desktop around it.
QImage DrawExcel2003AccessPicture() {
    QImage image(384, 378, QImage::Format_RGB32);
    image.fill(QColor(0xEC, 0xE9, 0xD8));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Title bar in the blue of that era.
    QLinearGradient bar(0, 0, 384, 0);
    bar.setColorAt(0, QColor(0x0A, 0x24, 0x6A));
    bar.setColorAt(1, QColor(0xA6, 0xCA, 0xF0));
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    p.drawRect(0, 0, 384, 24);
    Text(p, 8, 17, "Security", UiFont(12, true), Qt::white);
    p.setBrush(QColor(0xD4, 0xD0, 0xC8));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(360, 4, 17, 15);
    p.setPen(QPen(Qt::black, 1.6));
    p.drawLine(364, 8, 373, 16);
    p.drawLine(373, 8, 364, 16);

    // Tabs: the trusted publishers tab is in front.
    const QFont tabFont = UiFont(11);
    p.setPen(QPen(QColor(0x91, 0x9B, 0x9C), 1));
    p.setBrush(QColor(0xE4, 0xE1, 0xD0));
    p.drawRect(10, 36, 92, 20);
    Text(p, 17, 50, "Security Level", tabFont);
    p.setPen(QPen(QColor(0x91, 0x9B, 0x9C), 1));
    p.setBrush(QColor(0xFC, 0xFC, 0xFE));
    p.drawRect(101, 32, 114, 24);
    Text(p, 108, 49, "Trusted Publishers", tabFont);
    p.setPen(QPen(QColor(0x91, 0x9B, 0x9C), 1));
    p.setBrush(QColor(0xFC, 0xFC, 0xFE));
    p.drawRect(10, 56, 364, 270);
    p.setPen(Qt::NoPen);
    p.drawRect(102, 55, 112, 3);

    // The (empty) list of publishers and its buttons.
    p.setPen(QPen(QColor(0x7F, 0x9D, 0xB9), 1));
    p.setBrush(Qt::white);
    p.drawRect(20, 68, 344, 130);
    p.setBrush(QColor(0xEB, 0xEA, 0xDB));
    p.drawRect(20, 68, 344, 18);
    Text(p, 26, 81, "Issued To", UiFont(10));
    Text(p, 140, 81, "Issued By", UiFont(10));
    Text(p, 256, 81, "Expiration Date", UiFont(10));
    Button(p, QRect(208, 206, 74, 22), "View", UiFont(11));
    Button(p, QRect(290, 206, 74, 22), "Remove", UiFont(11));

    CheckBox(p, 22, 244, 13, true);
    Text(p, 42, 255, "Trust all installed add-ins and templates", UiFont(11));
    CheckBox(p, 22, 270, 13, true);
    Text(p, 42, 281, "Trust access to Visual Basic Project", UiFont(11));
    // The ring is around the second check box, at y 270, and its label. The red note below it and
    // the short line from the note point at the ring.
    RedCircle(p, QRectF(4, 260, 256, 36));
    Text(p, 262, 300, "Try checking this", UiFont(12, true), kRed);
    p.setPen(QPen(kRed, 2));
    p.drawLine(272, 288, 258, 279);

    Button(p, QRect(214, 342, 74, 24), "OK", UiFont(11));
    Button(p, QRect(296, 342, 74, 24), "Cancel", UiFont(11));
    return image;
}

}  // namespace tolvarin
