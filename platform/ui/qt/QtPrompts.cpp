#include "platform/ui/qt/QtPrompts.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace tolvarin::ui {

namespace {

constexpr int kButtonsMask = 0xF;
constexpr int kIconMask = 0x70;
constexpr int vbCritical = 16;
constexpr int vbQuestion = 32;
constexpr int vbInformation = 64;
// A box may grow this share of the screen's width to keep its lines whole; a longer
// line wraps, so the box never hides the window it speaks of.
constexpr double kWidestBoxShareOfScreen = 0.8;
// A message box sets its own width and never exceeds this on a screen wider than
// kSmallScreenWidth: the screen's width less kBoxScreenAllowance, at most kWidestBox.
// A label made wider than that was cut off on the right (at 1280 pixels, the box
// stops at 800).
constexpr int kSmallScreenWidth = 1024;
constexpr int kBoxScreenAllowance = 480;
constexpr int kWidestBox = 1000;

int WidestBox(const QScreen& screen) {
    const int screenWidth = screen.availableGeometry().width();
    if (screenWidth <= kSmallScreenWidth) return screenWidth;
    return qMin(screenWidth - kBoxScreenAllowance, kWidestBox);
}

// What the box puts beside its text's label: its layout's margins, the icon where
// there is one, and a gap on each side of the icon's column, which the layout keeps
// even when the column is empty.
int RoomBesideLabel(const QMessageBox& box) {
    const QStyle* style = box.style();
    int room = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &box) +
               style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &box);
    int gap = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &box);
    if (const QLayout* layout = box.layout()) {
        const QMargins margins = layout->contentsMargins();
        room = qMax(room, margins.left() + margins.right());
        gap = qMax(gap, layout->spacing());
    }
    gap = qMax(gap, 0);
    if (!box.iconPixmap().isNull())
        room += qRound(box.iconPixmap().width() / box.iconPixmap().devicePixelRatio());
    return room + 2 * gap;
}

QMessageBox::Icon IconOf(int style) {
    switch (style & kIconMask) {
        case vbCritical: return QMessageBox::Critical;
        case vbQuestion: return QMessageBox::Question;
        case vbExclamation: return QMessageBox::Warning;
        case vbInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

// The message box wraps its text at a fixed width of its own, which split the error
// report's "at line" from its location; the text's label grows to its longest line.
void FitLongestLine(QMessageBox& box) {
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() != box.text()) continue;
        const QFontMetrics metrics = label->fontMetrics();
        int widest = 0;
        for (const QString& line : box.text().split('\n')) widest = qMax(widest, metrics.horizontalAdvance(line));
        const QMargins margins = label->contentsMargins();
        // One character more than measured: rounding must not push the last word over.
        int width = widest + margins.left() + margins.right() + 2 * label->margin() + qMax(label->indent(), 0) +
                    metrics.averageCharWidth();
        if (const QScreen* screen = box.screen())
            width = std::min({width, static_cast<int>(screen->availableGeometry().width() * kWidestBoxShareOfScreen),
                              WidestBox(*screen) - RoomBesideLabel(box)});
        label->setMinimumWidth(width);
        return;
    }
}

// The gap between a run's report box and the window it came from.
constexpr int kGapBesideOwner = 8;

// The run's report box stands below the window it came from (the progress window),
// or above it where the screen ends first, so the row and file it speaks of stay in
// view; where neither fits it is centred on it as any box is.
void PlaceBesideOwner(QMessageBox& box) {
    QWidget* owner = box.parentWidget() ? box.parentWidget()->window() : nullptr;
    if (owner == nullptr || !owner->isVisible() || owner->screen() == nullptr) return;
    box.ensurePolished();
    const QSize size = box.sizeHint();
    const QRect frame = owner->frameGeometry();
    const QRect room = owner->screen()->availableGeometry();
    const int left = qBound(room.left(), frame.center().x() - size.width() / 2, qMax(room.left(), room.right() - size.width()));
    const int below = frame.bottom() + kGapBesideOwner;
    const int above = frame.top() - kGapBesideOwner - size.height();
    if (below + size.height() <= room.bottom()) box.move(left, below);
    else if (above >= room.top()) box.move(left, above);
}

// The run's box for a failure of a row, with its choices.
ReportChoice RunBox(QMessageBox::Icon icon, const std::string& text, const std::string& title) {
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(DisplayLineBreaks(text)),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    QPushButton* stop = box.addButton(kStopRunButton, QMessageBox::RejectRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setCheckBox(new QCheckBox(kRestAtEndCheckBox, &box));
    PlaceBesideOwner(box);
    box.exec();
    return {box.clickedButton() == stop, box.checkBox()->isChecked()};
}

}  // namespace

std::string DisplayLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

int QtPrompts::MsgBox(const std::string& text, int style, const std::string& title) {
    QMessageBox box(IconOf(style), QString::fromStdString(title.empty() ? title_ : title),
                    QString::fromStdString(DisplayLineBreaks(text)), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    FitLongestLine(box);
    if ((style & kButtonsMask) == vbYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? vbYes : vbNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return vbOK;
}

ReportChoice QtPrompts::RunReportBox(const std::string& text, const std::string& title) {
    return RunBox(QMessageBox::Warning, text, title.empty() ? title_ : title);
}

ReportChoice QtPrompts::RunRefusalBox(const std::string& text) { return RunBox(QMessageBox::NoIcon, text, title_); }

void QtPrompts::MsgBoxWithDetails(const std::string& text, const std::string& details) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title_), QString::fromStdString(DisplayLineBreaks(text)),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    if (!details.empty()) {
        box.setDetailedText(QString::fromStdString(DisplayLineBreaks(details)));
        // The list of workbooks not changed is work for later: it goes where the user
        // keeps it, and the box stays open for another look.
        QPushButton* copy = box.addButton(kCopyDetailsButton, QMessageBox::ActionRole);
        QObject::disconnect(copy, &QAbstractButton::clicked, nullptr, nullptr);
        const QString whole = box.text() + "\n\n" + box.detailedText();
        QObject::connect(copy, &QAbstractButton::clicked, &box, [whole] { QGuiApplication::clipboard()->setText(whole); });
    }
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

std::string QtPrompts::InputBox(const std::string& prompt, const std::string& title,
                                const std::string& defaultText) {
    bool ok = false;
    const QString answer = QInputDialog::getText(
        QApplication::activeWindow(), QString::fromStdString(title.empty() ? title_ : title),
        QString::fromStdString(DisplayLineBreaks(prompt)), QLineEdit::Normal,
        QString::fromStdString(defaultText), &ok);
    return ok ? answer.toStdString() : std::string();
}

}  // namespace tolvarin::ui
