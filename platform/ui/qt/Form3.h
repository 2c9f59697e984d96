#pragma once
// The macro access help window: where Excel's setting for access to the code
// project lives, in Excel 2010 and in Excel 2003.
#include <QWidget>
#include <string>

#include "platform/ui/FormWindow.h"

class QLabel;
class QPushButton;

namespace tolvarin {

class Form3 : public QWidget, public ui::FormWindow {
public:
    // Loads the window through its handlers before it returns.
    Form3(ui::FormHandlers handlers, QWidget* owner);

    void ApplyFormColors() override;
    void ShowApplicationIcon() override;
    void SetCloseButtonHandPointer(const std::string& programFolder) override;
    void SetCaption(const std::string& caption) override;
    void Close() override;

    QLabel* Label1;  // "Excel 2010"
    QLabel* Label2;  // "Excel 2003"
    QLabel* Image1;
    QLabel* Image2;
    QLabel* Label3;
    QPushButton* PushButton3;  // "Close"

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ui::FormHandlers handlers_;
};

}  // namespace tolvarin
