#pragma once
// The macro access help window: where Excel's setting for access to the code
// project lives, in Excel 2010 and in Excel 2003.
#include <QWidget>

#include "base/AppContext.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace tolvarin {

class Form3 : public QWidget {
public:
    Form3(AppContext& form, QWidget* owner);

    QLabel* Label1;  // "Excel 2010"
    QLabel* Label2;  // "Excel 2003"
    QLabel* Image1;
    QLabel* Image2;
    QLabel* Label3;
    QPushButton* PushButton3;  // "Close"

private:
    void Form_Load();
    void PushButton3_Click();
    AppContext& form_;
};

}  // namespace tolvarin
