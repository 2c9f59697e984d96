/*
 * Builds the macro code dialog: a read-only, unwrapped monospace text area with scroll bars, and a
 * Close button below it. Form_Load then applies the program's colours, its icon and, when present,
 * the hand cursor for the button. ShowProcedureInTitle puts the procedure's heading in the
 * caption.
 */
#include "app/Form2.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/ErrorReport.h"
#include "base/WindowLook.h"
#include "platform/ui/qt/WindowLook.h"
#include "platform/excelfile/vba/SourceGrammar.h"

namespace tolvarin {

Form2::Form2(AppContext& form, QWidget* owner) : QDialog(owner), form_(form) {
    setWindowTitle("Macro Code");
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName("Text1");
    // The text can still be selected by mouse and keyboard, so it can be copied.
    Text1->setReadOnly(true);  // selectable and copyable, not editable
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without wrapping, code lines keep their layout; long ones scroll sideways.
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setFont(QFont("Monospace"));
    PushButton3 = new QPushButton("Close", this);
    PushButton3->setObjectName("PushButton3");
    auto* layout = new QVBoxLayout(this);
    // A stretch of 1 gives the text area all the spare height; the button keeps its natural size.
    layout->addWidget(Text1, 1);
    layout->addWidget(PushButton3);
    resize(640, 480);
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
    // Called last, as it sets the cursor on PushButton3, which must exist by then.
    Form_Load();
}

void Form2::ShowProcedureInTitle(const std::string& procedureText) {
    const std::string heading = excelfile::vba::ProcedureHeading(procedureText);
    // An empty heading leaves the plain "Macro Code" caption.
    setWindowTitle(heading.empty() ? QString("Macro Code") : "Macro Code - " + QString::fromStdString(heading));
}

void Form2::Form_Load() {
    Steps steps(form_, "in Pellquist2021/08/31.Form2.Form_Load ");
    steps.Run(100, [&] { ApplyFormColors(this); });
    steps.Run(102, [&] { setWindowIcon(ApplicationIcon()); });
    if (steps.Test(104, [&] { return FileExists(form_.ProgramFolder + "/HAND-M.CUR"); }))
        // The hand shows over the button only; the window's own surface keeps the arrow.
        steps.Run(106, [&] { PushButton3->setCursor(LoadHandCursor(form_.ProgramFolder)); });
}

void Form2::PushButton3_Click() {
    Steps steps(form_, "in Pellquist2021/08/31.Form2.PushButton3_Click ");
    steps.Run(100, [&] { close(); });
}

}  // namespace tolvarin
