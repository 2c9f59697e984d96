#pragma once
// The macro code window: one procedure's text, to read and copy, never to change.
#include <QDialog>
#include <string>

#include "platform/ui/FormWindow.h"

class QPlainTextEdit;
class QPushButton;

namespace tolvarin {

class Form2 : public QDialog, public ui::FormWindow {
public:
    // Loads the window through its handlers before it returns.
    Form2(ui::FormHandlers handlers, QWidget* owner);

    // The text with its line ends as the editor shows them.
    void SetText(const std::string& text);

    void ApplyFormColors() override;
    void ShowApplicationIcon() override;
    void SetCloseButtonHandPointer(const std::string& programFolder) override;
    void SetCaption(const std::string& caption) override;
    void Close() override;

    QPlainTextEdit* Text1;
    QPushButton* PushButton3;  // "Close"

private:
    ui::FormHandlers handlers_;
};

}  // namespace tolvarin
