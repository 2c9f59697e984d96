/*
 * Shows the program's message and input boxes as Qt dialogs over the active window. A style value
 * picks the buttons and the icon through two bit masks, and the text passes through
 * DisplayLineBreaks before it is shown. An empty title falls back to title_. MsgBox answers vbYes
 * or vbNo for the Yes/No buttons and vbOK otherwise. InputBox returns an empty string when the
 * user cancels.
 */
#include "platform/ui/QtPrompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace tolvarin::ui {

namespace {

// The low four bits pick the buttons and bits 0x70 pick the icon, so the two add together. For
// example vbYesNo + vbExclamation = 52 gives 52 & 0xF = 4, which means Yes and No, and 52 & 0x70 =
// 48, which means the warning icon.
constexpr int kButtonsMask = 0xF;
constexpr int kIconMask = 0x70;
constexpr int vbCritical = 16;
constexpr int vbQuestion = 32;
constexpr int vbInformation = 64;

QMessageBox::Icon IconOf(int style) {
    switch (style & kIconMask) {
        case vbCritical: return QMessageBox::Critical;
        case vbQuestion: return QMessageBox::Question;
        case vbExclamation: return QMessageBox::Warning;
        case vbInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

}  // namespace

// Turns "\r\n" and a lone "\r" into "\n", so "a\r\nb\rc" becomes "a\nb\nc".
std::string DisplayLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // Skips the "\n" of a "\r\n" pair, so the pair becomes one line break and not two.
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
    // Plain text, so any markup-like characters in a message show as typed.
    box.setTextFormat(Qt::PlainText);
    // Yes/No is the only button set recognised; any other button value gets a single OK.
    if ((style & kButtonsMask) == vbYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Yes is the default, so Enter answers Yes.
        box.setDefaultButton(QMessageBox::Yes);
        // Any result other than Yes counts as vbNo.
        return box.exec() == QMessageBox::Yes ? vbYes : vbNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return vbOK;
}

std::string QtPrompts::InputBox(const std::string& prompt, const std::string& title,
                                const std::string& defaultText) {
    bool ok = false;
    const QString answer = QInputDialog::getText(
        QApplication::activeWindow(), QString::fromStdString(title.empty() ? title_ : title),
        QString::fromStdString(DisplayLineBreaks(prompt)), QLineEdit::Normal,
        QString::fromStdString(defaultText), &ok);
    // ok is false on Cancel, so the caller gets "", the same as an empty answer.
    return ok ? answer.toStdString() : std::string();
}

}  // namespace tolvarin::ui
