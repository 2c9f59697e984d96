#include "app/Form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/FileListEvents.h"
#include "app/SampleFiles.h"
#include "app/StartUp.h"
#include "base/ErrorReport.h"
#include "base/WindowLook.h"
#include "platform/ui/qt/WindowLook.h"
#include "batch/BatchRun.h"
#include "excel/ExcelInstances.h"
#include "excel/MacroSourcePanel.h"
#include "app/MacroWindows.h"
#include "filelist/AddAllFilesInFolder.h"
#include "filelist/AddFilesDialog.h"
#include "filelist/FileList.h"
#include "platform/Failure.h"
#include "platform/ui/qt/ProgressWindow.h"

namespace tolvarin {

namespace {

constexpr const char* kListToolTip =
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to "
    "reveal full names.";
constexpr long kInvalidPicture = 481;

// The remembered state of Check1, "True" or "False".
constexpr const char* kSkipPresentSetting = "SkipPresent";

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

Form1::Form1(Form1Services services, QWidget* parent)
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
      services_(std::move(services)),
      listView_(ListView1),
      combo_(Combo1),
      text_(Text1),
      pointer_(this),
      fileDialog_(this),
      folderDialog_(this) {
    setObjectName("Form1");
    buildControls();

    form_.ListView1 = &listView_;
    form_.Combo1 = &combo_;
    form_.Text1 = &text_;
    form_.Pointer = &pointer_;
    form_.CommonDialog1 = services_.fileDialog ? services_.fileDialog : &fileDialog_;
    form_.FolderDialog = services_.folderDialog ? services_.folderDialog : &folderDialog_;
    form_.Prompts = services_.prompts;
    form_.Settings = services_.settings;
    form_.Excel = services_.excel.get();
    form_.Shell = services_.shell;
    form_.ProgramFolder = services_.programFolder;
    form_.SamplesFolder = services_.samplesFolder;
    form_.DoEvents = [] { QApplication::processEvents(); };
    form_.Random = services_.random ? services_.random : ClockSeededRandom();
    form_.EndProgram = services_.endProgram ? services_.endProgram : [] { QApplication::exit(0); };
    form_.ShowMacroCode = [this](const std::string& text) { ShowMacroCodeWindow(form_, this, text); };
    form_.ShowMacroAccessHelp = [this] { ShowMacroAccessHelpWindow(form_, this); };
    form_.Progress = new ui::ProgressWindow(this);

    // A setting that cannot be read leaves the box as it starts: off.
    try {
        if (form_.Settings) Check1->setChecked(form_.Settings->Get(kSkipPresentSetting, "False") == "True");
    } catch (...) {
    }
    form_.RunOptions.skipPresent = Check1->isChecked();
    form_.RunOptions.offerMacroEnabledCopies = true;

    listEvents_ = new FileListEvents(form_, ListView1, services_.programFolder);
    wireHandlers();
}

Form1::~Form1() {
    // The list's handlers refer to the context, which goes before the widgets do.
    delete listEvents_;
}

void Form1::buildControls() {
    ListView1->setObjectName("ListView1");
    ListView1->setToolTip(kListToolTip);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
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
    for (QPushButton* button : {PushButton3, PushButton6, PushButton5, PushButton8}) listButtons->addWidget(button);
    listButtons->addStretch(1);

    auto* listRow = new QHBoxLayout;
    listRow->addWidget(ListView1, 1);
    listRow->addLayout(listButtons);

    auto* frameGrid = new QGridLayout(Frame1);
    frameGrid->addWidget(Label1, 0, 0);
    frameGrid->addWidget(Text1, 0, 1, 1, 2);
    frameGrid->addWidget(PushButton1, 0, 3);
    frameGrid->addWidget(Label2, 1, 0);
    frameGrid->addWidget(Combo1, 1, 1);
    frameGrid->addWidget(PushButton2, 1, 2, 1, 2);
    // Under the macro list it belongs to.
    frameGrid->addWidget(Check1, 2, 1, 1, 3);
    frameGrid->setColumnStretch(1, 1);
    Label1->setParent(Frame1);
    Label2->setParent(Frame1);
    Text1->setParent(Frame1);
    Combo1->setParent(Frame1);
    Check1->setParent(Frame1);
    // The path is set by "..." and the samples only: the catalogue's list belongs to it.
    Text1->setReadOnly(true);
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Combo1->setMinimumContentsLength(20);

    // "Help" belongs with the macro frame but sits above it, outside it.
    auto* helpRow = new QHBoxLayout;
    helpRow->addStretch(1);
    helpRow->addWidget(PushButton4);

    auto* startRow = new QHBoxLayout;
    startRow->addStretch(1);
    startRow->addWidget(PushButton7);

    auto* page = new QVBoxLayout(this);
    page->addLayout(listRow, 1);
    page->addLayout(helpRow);
    page->addWidget(Frame1);
    page->addLayout(startRow);

    // Tab follows the window from top to bottom, left to right.
    QWidget* tabOrder[] = {ListView1, PushButton3, PushButton6, PushButton5, PushButton8, PushButton4,
                           Text1,     PushButton1, Combo1,      PushButton2, Check1,      PushButton7};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
    resize(760, 520);

    // The pointer-over rules need moves without a pressed button.
    setMouseTracking(true);
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);
    for (QPushButton* button : {PushButton1, PushButton2, PushButton3, PushButton4, PushButton5, PushButton6,
                                PushButton7, PushButton8}) {
        button->setMouseTracking(true);
        button->installEventFilter(this);
    }
}

void Form1::wireHandlers() {
    // The handlers report their own failures; whatever still escapes is reported
    // here, as no failure may leave a window event unfinished.
    auto wire = [this](QPushButton* button, const char* name, void (*handler)(AppContext&)) {
        connect(button, &QPushButton::clicked, this, [this, name, handler] {
            try {
                handler(form_);
            } catch (...) {
                ShowErrorReport(*form_.Prompts, std::string("in Pellquist2021/08/31.Form1.") + name + " ", 0,
                                CurrentFailureDescription());
            }
        });
    };
    wire(PushButton1, "PushButton1_Click", &PushButton1_Click);
    wire(PushButton2, "PushButton2_Click", &PushButton2_Click);
    wire(PushButton3, "PushButton3_Click", &PushButton3_Click);
    wire(PushButton4, "PushButton4_Click", &PushButton4_Click);
    wire(PushButton5, "PushButton5_Click", &PushButton5_Click);
    wire(PushButton6, "PushButton6_Click", &PushButton6_Click);
    wire(PushButton7, "PushButton7_Click", &PushButton7_Click);
    wire(PushButton8, "PushButton8_Click", &PushButton8_Click);
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
}

void Form1::Check1_Click() {
    Steps steps(form_, "in Pellquist2021/08/31.Form1.Check1_Click ");
    steps.Run(100, [&] { form_.RunOptions.skipPresent = Check1->isChecked(); });
    steps.Run(102, [&] { form_.Settings->Save(kSkipPresentSetting, Check1->isChecked() ? "True" : "False"); });
}

void Form1::Form_Load() {
    Steps steps(form_, "in Pellquist2021/08/31.Form1.Form_Load ");
    const std::string& folder = form_.ProgramFolder;
    steps.Run(102, [&] { ApplySkin(this, SkinFramework1, folder); });
    if (steps.Test(104, [&] { return FileExists(folder + "/HAND-M.CUR"); })) {
        steps.Run(106, [&] {
            if (QPixmap(QString::fromStdString(folder + "/HAND-M.CUR"), "ICO").isNull())
                throw Failure(kInvalidPicture, "Invalid picture");
            pointer_.SetCustomCursor(LoadHandCursor(folder));
        });
    }
    steps.Run(108, [&] { OccasionalHomePage(form_); });
    if (steps.Test(108, [&] { return form_.Settings->Get("Snapshot", "").empty(); }))
        steps.Run(108, [&] { RecordSampleFiles(form_); });
    steps.Run(126, [&] { setWindowTitle(kProductName); });
    steps.Run(126, [&] { setWindowIcon(ApplicationIcon()); });
    steps.Run(126, [&] { SetAppTitle(*form_.Prompts); });
    steps.Run(128, [&] { listView_.AddColumnHeader("Excel File(s)"); });
    steps.Run(130, [&] { listView_.SetColumnWidthTwips(1, 7000); });
    steps.Run(132, [&] { CheckExcelInstalled(form_); });
}

void Form1::Form_Unload() {
    CloseMacroWindows();
    form_.EndProgram();
}

void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
}

void Form1::Form_MouseMove() {
    if (pointer_.MousePointer() != ui::kPointerBusy) pointer_.SetMousePointer(ui::kPointerDefault);
}

void Form1::Frame1_MouseMove() {
    if (pointer_.MousePointer() != ui::kPointerBusy) pointer_.SetMousePointer(ui::kPointerDefault);
}

void Form1::PushButton_MouseMove() {
    if (pointer_.MousePointer() != ui::kPointerBusy) pointer_.SetMousePointer(ui::kPointerCustom);
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    // Moves that a control passed on are not moves over the background.
    if (!childAt(event->position().toPoint())) Form_MouseMove();
    QWidget::mouseMoveEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        if (watched == Frame1) {
            if (!Frame1->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) Frame1_MouseMove();
        } else if (qobject_cast<QPushButton*>(watched)) {
            PushButton_MouseMove();
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tolvarin
