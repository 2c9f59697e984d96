/*
 * Keeps one QPointer to Form2 and one to Form3 in function statics. Each window deletes itself on
 * close through WA_DeleteOnClose, which sets its QPointer back to null. Because of that,
 * CloseFormWindows closes only windows that still exist. Form2 is shown modally, while Form3 is
 * shown without waiting and reused while it is open.
 */
#include "platform/ui/qt/FormWindows.h"

#include <QPointer>
#include <utility>

#include "platform/ui/qt/Form2.h"
#include "platform/ui/qt/Form3.h"

namespace tolvarin::ui {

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

}  // namespace

void ShowCodeWindow(FormHandlers handlers, QWidget* owner, const std::string& text, const std::string& caption) {
    auto* window = new Form2(std::move(handlers), owner);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Kept so that CloseFormWindows can reach the modal window while it is open.
    OpenForm2() = window;
    window->SetText(text);
    window->SetCaption(caption);
    // exec blocks until the window closes; closing deletes it and nulls OpenForm2.
    window->exec();
}

void ShowAccessHelpWindow(FormHandlers handlers, QWidget* owner) {
    QPointer<Form3>& window = OpenForm3();
    // Handlers are taken only when a new window is made; an open window keeps its first handlers,
    // and the ones passed now are dropped.
    if (!window) {
        window = new Form3(std::move(handlers), owner);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void CloseFormWindows() {
    if (OpenForm2()) OpenForm2()->close();
    if (OpenForm3()) OpenForm3()->close();
}

}  // namespace tolvarin::ui
