#include "platform/ui/qt/Form3.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <utility>

#include "platform/ui/qt/HelpPictures.h"
#include "platform/ui/qt/WindowLook.h"

namespace tolvarin {

namespace {

// The window never reaches past this share of the screen, so its Close button and
// its edges stay in reach on a small screen.
constexpr double kMostOfScreen = 0.9;

QSize FittedToScreen(QSize wanted) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return wanted;
    const QSize room = screen->availableGeometry().size();
    return {qMin(wanted.width(), static_cast<int>(room.width() * kMostOfScreen)),
            qMin(wanted.height(), static_cast<int>(room.height() * kMostOfScreen))};
}

}  // namespace

Form3::Form3(ui::FormHandlers handlers, QWidget* owner)
    : QWidget(owner, Qt::Window), handlers_(std::move(handlers)) {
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

    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0, Qt::AlignLeft);
    layout->addWidget(Label2, 0, 1, Qt::AlignLeft);
    layout->addWidget(picture1, 1, 0);
    layout->addWidget(Image2, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(Label3, 2, 0, 1, 2);
    layout->addWidget(PushButton3, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(1, 1);
    resize(FittedToScreen(QSize(1000, 520)));

    connect(PushButton3, &QPushButton::clicked, this, [this] { handlers_.CloseClick(*this); });
    handlers_.Load(*this);
}

void Form3::keyPressEvent(QKeyEvent* event) {
    // Escape closes it as its Close button does, as a dialog would.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        handlers_.CloseClick(*this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form3::ApplyFormColors() { tolvarin::ApplyFormColors(this); }

void Form3::ShowApplicationIcon() { setWindowIcon(ApplicationIcon()); }

void Form3::SetCloseButtonHandPointer(const std::string& programFolder) {
    PushButton3->setCursor(LoadHandCursor(programFolder));
}

void Form3::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void Form3::Close() { close(); }

}  // namespace tolvarin
