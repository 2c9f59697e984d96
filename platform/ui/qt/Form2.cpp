/*
 * Builds the macro code dialog: an unwrapped monospace text that can be read and selected but not
 * edited, with both scroll bars, and a Close button whose click goes to handlers_.CloseClick. The
 * constructor calls handlers_.Load only after every control exists and the button is connected, so
 * the handler can reach them all. The FormWindow overrides are single Qt calls on the dialog or
 * its button.
 */
#include "platform/ui/qt/Form2.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "platform/ui/qt/WindowLook.h"

namespace tolvarin {

Form2::Form2(ui::FormHandlers handlers, QWidget* owner) : QDialog(owner), handlers_(std::move(handlers)) {
    setWindowTitle("Macro Code");
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName("Text1");
    Text1->setReadOnly(true);  // selectable and copyable, not editable
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // No wrapping keeps each code line whole; long lines scroll sideways instead.
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setFont(QFont("Monospace"));
    PushButton3 = new QPushButton("Close", this);
    PushButton3->setObjectName("PushButton3");
    auto* layout = new QVBoxLayout(this);
    // Stretch 1 gives the text all the extra height, so the button keeps its size.
    layout->addWidget(Text1, 1);
    layout->addWidget(PushButton3);
    resize(640, 480);
    connect(PushButton3, &QPushButton::clicked, this, [this] { handlers_.CloseClick(*this); });
    // Load runs last, once Text1 and PushButton3 exist.
    handlers_.Load(*this);
}

void Form2::SetText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    // "\r\n" must go first; replacing '\r' first would turn each "\r\n" into two line breaks.
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    Text1->setPlainText(shown);
}

void Form2::ApplyFormColors() { tolvarin::ApplyFormColors(this); }

void Form2::ShowApplicationIcon() { setWindowIcon(ApplicationIcon()); }

void Form2::SetCloseButtonHandPointer(const std::string& programFolder) {
    PushButton3->setCursor(LoadHandCursor(programFolder));
}

void Form2::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void Form2::Close() { close(); }

}  // namespace tolvarin
