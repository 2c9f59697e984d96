#pragma once
// The macro code window: one procedure's text, to read and copy, never to change.
#include <QDialog>

#include "base/AppContext.h"

class QPlainTextEdit;
class QPushButton;

namespace tolvarin {

class Form2 : public QDialog {
public:
    Form2(AppContext& form, QWidget* owner);

    // Names the procedure's kind and name in the caption ("Macro Code - Property
    // Let Value"), so the entries a property shares in the macro list can be told apart.
    void ShowProcedureInTitle(const std::string& procedureText);

    QPlainTextEdit* Text1;
    QPushButton* PushButton3;  // "Close"

private:
    void Form_Load();
    void PushButton3_Click();
    AppContext& form_;
};

}  // namespace tolvarin
