/*
 * Shows a separate window with the Excel 2010 and Excel 2003 pictures of where macro access is
 * allowed, a reminder line and a Close button, laid out in a grid. The larger picture sits in a
 * scroll area, the other at its natural size. Form_Load applies colours, icon, hand cursor and the
 * final caption.
 */
#include "app/Form3.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>

#include "base/ErrorReport.h"
#include "base/WindowLook.h"
#include "platform/ui/qt/HelpPictures.h"
#include "platform/ui/qt/WindowLook.h"

namespace tolvarin {

// Qt::Window makes it a window of its own while it still belongs to the owner.
Form3::Form3(AppContext& form, QWidget* owner) : QWidget(owner, Qt::Window), form_(form) {
    setWindowTitle("Form3");
    Label1 = new QLabel("Excel 2010", this);
    Label2 = new QLabel("Excel 2003", this);
    Image1 = new QLabel(this);
    Image2 = new QLabel(this);
    Image1->setPixmap(ui::Excel2010AccessPicture());
    Image2->setPixmap(ui::Excel2003AccessPicture());
    Image1->setFixedSize(Image1->pixmap().size());  // natural size, never stretched
    Image2->setFixedSize(Image2->pixmap().size());
    Label3 = new QLabel("Please make sure your Excel options are set to allow access to macros", this);
    PushButton3 = new QPushButton("Close", this);
    Label1->setObjectName("Label1");
    Label2->setObjectName("Label2");
    Image1->setObjectName("Image1");
    Image2->setObjectName("Image2");
    Label3->setObjectName("Label3");
    PushButton3->setObjectName("PushButton3");

    // The Excel 2010 picture is larger than the room it gets: it shows from its top
    // left corner and scrolls for the rest.
    auto* picture1 = new QScrollArea(this);
    picture1->setWidget(Image1);
    picture1->setFrameShape(QFrame::NoFrame);
    picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Row 0 holds the labels, row 1 the pictures, and rows 2 and 3 the message and the button
    // across both columns.
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0, Qt::AlignLeft);
    layout->addWidget(Label2, 0, 1, Qt::AlignLeft);
    layout->addWidget(picture1, 1, 0);
    layout->addWidget(Image2, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(Label3, 2, 0, 1, 2);
    layout->addWidget(PushButton3, 3, 0, 1, 2);
    // Spare width goes to the scroll area's column, and spare height to the pictures' row.
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(1, 1);
    resize(1000, 520);

    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
    // Called after the widgets exist, as it sets the button's cursor.
    Form_Load();
}

void Form3::Form_Load() {
    Steps steps(form_, "in Pellquist2021/08/31.Form3.Form_Load ");
    steps.Run(100, [&] { ApplyFormColors(this); });
    steps.Run(102, [&] { setWindowIcon(ApplicationIcon()); });
    if (steps.Test(104, [&] { return FileExists(form_.ProgramFolder + "/HAND-M.CUR"); }))
        steps.Run(106, [&] { PushButton3->setCursor(LoadHandCursor(form_.ProgramFolder)); });
    // Replaces the "Form3" title set in the constructor.
    steps.Run(108, [&] { setWindowTitle("Tolvarin"); });
}

void Form3::PushButton3_Click() {
    Steps steps(form_, "in Pellquist2021/08/31.Form3.PushButton3_Click ");
    steps.Run(100, [&] { close(); });
}

}  // namespace tolvarin
