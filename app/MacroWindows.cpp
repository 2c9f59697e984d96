#include "app/MacroWindows.h"

#include <QPlainTextEdit>
#include <QPointer>

#include "app/Form2.h"
#include "app/Form3.h"

namespace tolvarin {

namespace {

// Each window has one instance; it is unloaded (deleted) when closed.
QPointer<Form2>& OpenForm2() {
    static QPointer<Form2> window;
    return window;
}

QPointer<Form3>& OpenForm3() {
    static QPointer<Form3> window;
    return window;
}

QString ForDisplay(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    return shown;
}

}  // namespace

void ShowMacroCodeWindow(AppContext& form, QWidget* owner, const std::string& text) {
    auto* window = new Form2(form, owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    OpenForm2() = window;
    window->Text1->setPlainText(ForDisplay(text));
    window->ShowProcedureInTitle(text);
    window->exec();
}

void ShowMacroAccessHelpWindow(AppContext& form, QWidget* owner) {
    QPointer<Form3>& window = OpenForm3();
    if (!window) {
        window = new Form3(form, owner);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void CloseMacroWindows() {
    if (OpenForm2()) OpenForm2()->close();
    if (OpenForm3()) OpenForm3()->close();
}

}  // namespace tolvarin
