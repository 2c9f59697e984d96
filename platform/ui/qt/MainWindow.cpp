/*
 * Builds the main window's controls and layout and passes their signals and mouse moves on to
 * events_. Each call is skipped while events_ is unset. AttachListEvents creates the file list's
 * event object and only then connects the buttons, the check box, F1 and the combo box.
 * DetachListEvents stops edgeTimer_ and deletes that object, and the destructor calls it. Closing
 * the window first asks events_->QueryUnload, which can refuse the close, and only an accepted
 * close leads to FormUnload.
 */
#include "platform/ui/qt/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "platform/ui/qt/FormWindows.h"
#include "platform/ui/qt/ProgressWindow.h"
#include "platform/ui/qt/WindowLook.h"

namespace tolvarin::ui {

namespace {

constexpr const char* kListToolTip =
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to "
    "reveal full names.";

// The parent owns the button and deletes it with itself; the caption is read as UTF-8.
QPushButton* NewButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent),
      ListView1(new QTreeWidget(this)),
      PushButton1(NewButton(this, "PushButton1", "...")),
      PushButton2(NewButton(this, "PushButton2", "View Code")),
      PushButton3(NewButton(this, "PushButton3", "Add Excel File(s)")),
      PushButton4(NewButton(this, "PushButton4", "Help")),
      PushButton5(NewButton(this, "PushButton5", "Clear List")),
      PushButton6(NewButton(this, "PushButton6", "Add All Excel File(s) In Folder")),
      PushButton7(NewButton(this, "PushButton7", "&Start Tolvarin")),
      PushButton8(NewButton(this, "PushButton8", "Load Sample/Example Files")),
      Frame1(new QGroupBox("Macro Location", this)),
      Label1(new QLabel("Excel File:", this)),
      Label2(new QLabel("Macro:", this)),
      Text1(new QLineEdit(this)),
      Combo1(new QComboBox(this)),
      Check1(new QCheckBox("Skip workbooks that already contain this macro", this)),
      listView_(ListView1),
      combo_(Combo1),
      text_(Text1),
      pointer_(this),
      fileDialog_(this),
      folderDialog_(this) {
    setObjectName("Form1");
    buildControls();
}

MainWindow::~MainWindow() { DetachListEvents(); }

void MainWindow::buildControls() {
    ListView1->setObjectName("ListView1");
    ListView1->setToolTip(kListToolTip);
    ListView1->setAccessibleName("Workbooks to change");
    // Shift and Ctrl pick several rows, for Delete to remove them all.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows cannot be edited in place, so the paths stay as the list logic set them.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Frame1->setObjectName("Frame1");
    Label1->setObjectName("Label1");
    Label2->setObjectName("Label2");
    Text1->setObjectName("Text1");
    Combo1->setObjectName("Combo1");
    Check1->setObjectName("Check1");
    Label1->setBuddy(Text1);
    Label2->setBuddy(Combo1);

    auto* listButtons = new QVBoxLayout;
    // Top to bottom: Add Excel File(s), Add All In Folder, Clear List, Load Samples, then empty
    // space.
    for (QPushButton* button : {PushButton3, PushButton6, PushButton5, PushButton8}) listButtons->addWidget(button);
    listButtons->addStretch(1);

    auto* listRow = new QHBoxLayout;
    listRow->addWidget(ListView1, 1);
    listRow->addLayout(listButtons);

    // Row 0 puts the path across columns 1–2 with "..." in column 3; row 1 puts the macro list in
    // column 1 and View Code across columns 2–3.
    auto* frameGrid = new QGridLayout(Frame1);
    frameGrid->addWidget(Label1, 0, 0);
    frameGrid->addWidget(Text1, 0, 1, 1, 2);
    frameGrid->addWidget(PushButton1, 0, 3);
    frameGrid->addWidget(Label2, 1, 0);
    frameGrid->addWidget(Combo1, 1, 1);
    frameGrid->addWidget(PushButton2, 1, 2, 1, 2);
    // Under the macro list it belongs to.
    frameGrid->addWidget(Check1, 2, 1, 1, 3);
    // Only column 1 widens with the window, so the path and the macro list take the extra width.
    frameGrid->setColumnStretch(1, 1);
    Label1->setParent(Frame1);
    Label2->setParent(Frame1);
    Text1->setParent(Frame1);
    Combo1->setParent(Frame1);
    Check1->setParent(Frame1);
    // The path is set by "..." and the samples only: the catalogue's list belongs to it.
    Text1->setReadOnly(true);
    // The combo box is at least 20 characters wide, even when empty.
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Combo1->setMinimumContentsLength(20);
    // A macro workbook's procedures are seldom more: they all show without scrolling.
    Combo1->setMaxVisibleItems(20);

    // "Help" belongs with the macro frame but sits above it, outside it.
    auto* helpRow = new QHBoxLayout;
    helpRow->addStretch(1);
    helpRow->addWidget(PushButton4);

    auto* startRow = new QHBoxLayout;
    startRow->addStretch(1);
    startRow->addWidget(PushButton7);

    auto* page = new QVBoxLayout(this);
    // Stretch 1 on the list row gives the file list all the extra height.
    page->addLayout(listRow, 1);
    page->addLayout(helpRow);
    page->addWidget(Frame1);
    page->addLayout(startRow);

    // Tab follows the window from top to bottom, left to right.
    QWidget* tabOrder[] = {ListView1, PushButton3, PushButton6, PushButton5, PushButton8, PushButton4,
                           Text1,     PushButton1, Combo1,      PushButton2, Check1,      PushButton7};
    // Each widget is chained to the next: twelve widgets need eleven setTabOrder calls, from
    // ListView1 to PushButton7.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // The starting size; SetPlacement can change it afterwards.
    resize(760, 520);

    // The pointer-over rules need moves without a pressed button.
    setMouseTracking(true);
    Frame1->setMouseTracking(true);
    // Sends the frame's moves, and below the buttons' moves, through eventFilter.
    Frame1->installEventFilter(this);
    for (QPushButton* button : {PushButton1, PushButton2, PushButton3, PushButton4, PushButton5, PushButton6,
                                PushButton7, PushButton8}) {
        button->setMouseTracking(true);
        button->installEventFilter(this);
    }
}

void MainWindow::AttachListEvents(ListEventHandlers handlers, const std::string& programFolder) {
    // The FileListEvents object is also a QObject child of ListView1, so the tree deletes it if
    // DetachListEvents has not already done so.
    listEvents_ = new FileListEvents(std::move(handlers), ListView1, programFolder);
    wireEvents();
}

void MainWindow::DetachListEvents() {
    edgeTimer_.Stop();
    // Deleting a null pointer does nothing, so detaching twice, or before any attach, is harmless.
    delete listEvents_;
    listEvents_ = nullptr;
}

void MainWindow::wireEvents() {
    QPushButton* buttons[] = {PushButton1, PushButton2, PushButton3, PushButton4,
                              PushButton5, PushButton6, PushButton7, PushButton8};
    // number matches the N in PushButtonN; for example a click on "Clear List" reports 5.
    for (int number = 1; number <= 8; ++number)
        connect(buttons[number - 1], &QPushButton::clicked, this, [this, number] {
            if (events_) events_->PushButtonClick(number);
        });
    // toggled also fires when SetCheck1Value changes the tick, so Check1Click runs for changes
    // made by code as well.
    connect(Check1, &QCheckBox::toggled, this, [this] {
        if (events_) events_->Check1Click();
    });
    // F1 asks for help as the "Help" button does.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] {
        // While Help is disabled, F1 does nothing, just as the button cannot be clicked.
        if (events_ && PushButton4->isEnabled()) events_->PushButtonClick(4);
    });
    // Also fires for changes made by code, including index -1 when the list is cleared.
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] {
        if (events_) events_->Combo1Click();
    });
}

bool MainWindow::Check1Value() const { return Check1->isChecked(); }

void MainWindow::SetCheck1Value(bool ticked) { Check1->setChecked(ticked); }

void MainWindow::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void MainWindow::ShowApplicationIcon() { setWindowIcon(tolvarin::ApplicationIcon()); }

void MainWindow::ApplySkin(const std::string& programFolder) { tolvarin::ApplySkin(this, SkinFramework1, programFolder); }

bool MainWindow::LoadHandPointer(const std::string& programFolder) {
    // The file is tried as an ICO picture; if it will not load, the result is false and the
    // pointer is left unchanged.
    if (QPixmap(QString::fromStdString(programFolder + "/HAND-M.CUR"), "ICO").isNull()) return false;
    pointer_.SetCustomCursor(LoadHandCursor(programFolder));
    return true;
}

// The progress window is a child of this window, so Qt deletes it with this window unless it is
// deleted sooner.
RunProgress* MainWindow::NewProgressWindow() { return new ProgressWindow(this); }

void MainWindow::SetControlsEnabled(bool enabled) {
    // The controls one by one: the window itself stays enabled, as disabling it
    // would disable the progress window it owns.
    for (QWidget* control : std::initializer_list<QWidget*>{ListView1, PushButton1, PushButton2, PushButton3, PushButton4,
                                                            PushButton5, PushButton6, PushButton7, PushButton8, Frame1})
        control->setEnabled(enabled);
}

void MainWindow::SetButtonEnabled(int number, bool enabled) {
    QPushButton* buttons[] = {PushButton1, PushButton2, PushButton3, PushButton4,
                              PushButton5, PushButton6, PushButton7, PushButton8};
    // Numbers outside 1–8 are ignored.
    if (number >= 1 && number <= 8) buttons[number - 1]->setEnabled(enabled);
}

WindowPlacement MainWindow::Placement() const {
    // The place is the frame's, as move() takes it; the inner geometry's place would
    // move the window down by its title bar at every start.
    const QPoint place = pos();
    // The inner size, as resize() takes it, so SetPlacement gives back the same size.
    const QSize size = geometry().size();
    return {place.x(), place.y(), size.width(), size.height()};
}

void MainWindow::SetPlacement(const WindowPlacement& placement) {
    const QRect wanted(placement.left, placement.top, placement.width, placement.height);
    // A screen that is gone (a second monitor unplugged) must not take the window with it.
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        if (!available.intersects(wanted)) continue;
        resize(qMin(wanted.width(), available.width()), qMin(wanted.height(), available.height()));
        move(wanted.topLeft());
        return;
    }
}

void MainWindow::ShowCodeWindow(FormHandlers handlers, const std::string& text, const std::string& caption) {
    ui::ShowCodeWindow(std::move(handlers), this, text, caption);
}

void MainWindow::ShowAccessHelpWindow(FormHandlers handlers) { ui::ShowAccessHelpWindow(std::move(handlers), this); }

void MainWindow::CloseOtherWindows() { CloseFormWindows(); }

void MainWindow::PumpEvents() { QApplication::processEvents(); }

void MainWindow::EndEventLoop() { QApplication::exit(0); }

void MainWindow::closeEvent(QCloseEvent* event) {
    // A true answer from QueryUnload keeps the window open.
    if (events_ && events_->QueryUnload()) {
        event->ignore();
        return;
    }
    event->accept();
    // FormUnload runs only after the close has been accepted.
    if (events_) events_->FormUnload();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // Moves that a control passed on are not moves over the background.
    if (events_ && !childAt(event->position().toPoint())) events_->FormMouseMove();
    QWidget::mouseMoveEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (events_ && event->type() == QEvent::MouseMove) {
        if (watched == Frame1) {
            // Reported only over the frame's background, not over its controls.
            if (!Frame1->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) events_->Frame1MouseMove();
        } else if (qobject_cast<QPushButton*>(watched)) {
            // Every filtered button reports the same move, without saying which button it was.
            events_->PushButtonMouseMove();
        }
    }
    // The filter never consumes an event, so each control still handles its own moves.
    return QWidget::eventFilter(watched, event);
}

}  // namespace tolvarin::ui
