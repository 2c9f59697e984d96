#include "app/MainForm.h"

#include "app/SampleFiles.h"
#include "app/StartUp.h"
#include "base/ErrorReport.h"
#include "base/ProcedureLocation.h"
#include "base/WindowLook.h"
#include "batch/BatchRun.h"
#include "excel/ExcelInstances.h"
#include "excel/MacroSourcePanel.h"
#include "excel/MacroWindowSteps.h"
#include "filelist/AddAllFilesInFolder.h"
#include "filelist/AddFilesDialog.h"
#include "filelist/FileList.h"
#include "platform/Failure.h"

namespace tolvarin {

namespace {

constexpr long kInvalidPicture = 481;

// The remembered state of Check1, "True" or "False".
constexpr const char* kSkipPresentSetting = "SkipPresent";

// The buttons' handlers by button number, with the names their reports carry.
struct ButtonHandler {
    const char* name;
    void (*handler)(AppContext&);
};
constexpr ButtonHandler kButtonHandlers[] = {
    {"PushButton1_Click", &PushButton1_Click}, {"PushButton2_Click", &PushButton2_Click},
    {"PushButton3_Click", &PushButton3_Click}, {"PushButton4_Click", &PushButton4_Click},
    {"PushButton5_Click", &PushButton5_Click}, {"PushButton6_Click", &PushButton6_Click},
    {"PushButton7_Click", &PushButton7_Click}, {"PushButton8_Click", &PushButton8_Click},
};

}  // namespace

MainForm::MainForm(Form1Services services, ui::MainWindowView& window)
    : services_(std::move(services)), window_(window) {
    form_.ListView1 = &window_.List();
    form_.Combo1 = &window_.Combo();
    form_.Text1 = &window_.Text();
    form_.Pointer = &window_.Pointer();
    form_.CommonDialog1 = services_.fileDialog ? services_.fileDialog : &window_.OpenDialog();
    form_.FolderDialog = services_.folderDialog ? services_.folderDialog : &window_.FolderPicker();
    form_.Prompts = services_.prompts;
    form_.Settings = services_.settings;
    form_.Excel = services_.excel.get();
    form_.Shell = services_.shell;
    form_.ProgramFolder = services_.programFolder;
    form_.SamplesFolder = services_.samplesFolder;
    form_.DoEvents = [this] { window_.PumpEvents(); };
    form_.Random = services_.random ? services_.random : ClockSeededRandom();
    form_.EndProgram = services_.endProgram ? services_.endProgram : [this] { window_.EndEventLoop(); };
    form_.ShowMacroCode = [this](const std::string& text) {
        window_.ShowCodeWindow(MacroCodeWindowHandlers(form_), text, MacroCodeCaption(text));
    };
    form_.ShowMacroAccessHelp = [this] { window_.ShowAccessHelpWindow(MacroAccessHelpWindowHandlers(form_)); };
    form_.Progress = window_.NewProgressWindow();

    // A setting that cannot be read leaves the box as it starts: off.
    try {
        if (form_.Settings) window_.SetCheck1Value(form_.Settings->Get(kSkipPresentSetting, "False") == "True");
    } catch (...) {
    }
    form_.RunOptions.skipPresent = window_.Check1Value();
    form_.RunOptions.offerMacroEnabledCopies = true;

    window_.AttachListEvents(FileListEventHandlers(form_, window_.ListEdgeTimer()), services_.programFolder);
}

MainForm::~MainForm() {
    // The list's handlers refer to the context, which goes before the widgets do.
    window_.DetachListEvents();
}

void MainForm::PushButtonClick(int number) {
    // The handlers report their own failures; whatever still escapes is reported
    // here, as no failure may leave a window event unfinished.
    const ButtonHandler& button = kButtonHandlers[number - 1];
    try {
        button.handler(form_);
    } catch (...) {
        ShowErrorReport(*form_.Prompts, ProcedureLocation("Form1", button.name), 0,
                        CurrentFailureDescription());
    }
}

void MainForm::Check1Click() { Check1_Click(); }

void MainForm::Check1_Click() {
    Steps steps(form_, ProcedureLocation("Form1", "Check1_Click"));
    steps.Run(100, [&] { form_.RunOptions.skipPresent = window_.Check1Value(); });
    steps.Run(102, [&] { form_.Settings->Save(kSkipPresentSetting, window_.Check1Value() ? "True" : "False"); });
}

void MainForm::Form_Load() {
    Steps steps(form_, ProcedureLocation("Form1", "Form_Load"));
    const std::string& folder = form_.ProgramFolder;
    steps.Run(102, [&] { window_.ApplySkin(folder); });
    if (steps.Test(104, [&] { return FileExists(folder + "/HAND-M.CUR"); })) {
        steps.Run(106, [&] {
            if (!window_.LoadHandPointer(folder)) throw Failure(kInvalidPicture, "Invalid picture");
        });
    }
    steps.Run(108, [&] { OccasionalHomePage(form_); });
    if (steps.Test(108, [&] { return form_.Settings->Get("Snapshot", "").empty(); }))
        steps.Run(108, [&] { RecordSampleFiles(form_); });
    steps.Run(126, [&] { window_.SetCaption(kProductName); });
    steps.Run(126, [&] { window_.ShowApplicationIcon(); });
    steps.Run(126, [&] { SetAppTitle(*form_.Prompts); });
    steps.Run(128, [&] { window_.AddListColumnHeader("Excel File(s)"); });
    steps.Run(130, [&] { window_.SetListColumnWidthTwips(1, 7000); });
    steps.Run(132, [&] { CheckExcelInstalled(form_); });
}

void MainForm::FormUnload() {
    window_.CloseOtherWindows();
    form_.EndProgram();
}

void MainForm::FormMouseMove() {
    if (window_.Pointer().MousePointer() != ui::kPointerBusy) window_.Pointer().SetMousePointer(ui::kPointerDefault);
}

void MainForm::Frame1MouseMove() {
    if (window_.Pointer().MousePointer() != ui::kPointerBusy) window_.Pointer().SetMousePointer(ui::kPointerDefault);
}

void MainForm::PushButtonMouseMove() {
    if (window_.Pointer().MousePointer() != ui::kPointerBusy) window_.Pointer().SetMousePointer(ui::kPointerCustom);
}

}  // namespace tolvarin
