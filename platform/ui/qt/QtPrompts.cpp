#include "platform/ui/qt/QtPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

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
            width = qMin(width, static_cast<int>(screen->availableGeometry().width() * kWidestBoxShareOfScreen));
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
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title.empty() ? title_ : title),
                    QString::fromStdString(DisplayLineBreaks(text)), QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    QPushButton* stop = box.addButton(kStopRunButton, QMessageBox::RejectRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setCheckBox(new QCheckBox(kRestAtEndCheckBox, &box));
    PlaceBesideOwner(box);
    box.exec();
    return {box.clickedButton() == stop, box.checkBox()->isChecked()};
}

void QtPrompts::MsgBoxWithDetails(const std::string& text, const std::string& details) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title_), QString::fromStdString(DisplayLineBreaks(text)),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    if (!details.empty()) box.setDetailedText(QString::fromStdString(DisplayLineBreaks(details)));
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
