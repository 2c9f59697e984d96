#include "app/MainForm.h"

#include <cstdio>

#include "app/RowStatus.h"
#include "app/SampleFiles.h"
#include "app/StartUp.h"
#include "base/ErrorReport.h"
#include "base/ProcedureLocation.h"
#include "base/WindowLook.h"
#include "batch/BatchRun.h"
#include "excel/ExcelInstances.h"
#include "excel/MacroCatalogue.h"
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

// The remembered macro: the workbook's path, and the procedure by its module, name
// and kind (a property's Get and Let share module and name).
constexpr const char* kMacroWorkbookSetting = "MacroWorkbook";
constexpr const char* kMacroModuleSetting = "MacroModule";
constexpr const char* kMacroProcedureSetting = "MacroProcedure";
constexpr const char* kMacroKindSetting = "MacroKind";
// The window's place and size: "left,top,width,height" in pixels.
constexpr const char* kWindowPlacementSetting = "WindowPlacement";

// Smaller than this a remembered window is no window the user left on purpose.
constexpr int kSmallestRememberedSide = 200;

constexpr const char* kStopAndCloseQuestion = "Stop the run and close?";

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
    : services_(std::move(services)), window_(window), list_(window_.List(), [this] { ListChanged(); }) {
    form_.ListView1 = &list_;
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
        if (number == 7) StartRun();
        else button.handler(form_);
    } catch (...) {
        ShowErrorReport(*form_.Prompts, ProcedureLocation("Form1", button.name), 0,
                        CurrentFailureDescription());
    }
    EnableViewCode();
}

void MainForm::StartRun() {
    running_ = true;
    closeAfterRun_ = false;
    form_.ClosingAfterRun = false;
    window_.SetControlsEnabled(false);
    std::vector<bool> told;
    BatchOutcome outcome;
    try {
        outcome = RunBatch(form_, [&](const RowOutcome& row) {
            // The statuses of the last run go once this one has a row to show.
            if (told.empty()) {
                ClearRowStatuses(list_);
                told.assign(static_cast<std::size_t>(list_.Count()) + 1, false);
            }
            if (row.row < 1 || row.row > list_.Count()) return;
            told[static_cast<std::size_t>(row.row)] = true;
            list_.SetStatus(static_cast<int>(row.row), RowStatusOf(row, form_.RunOptions.dryRun));
        });
        ShowRunStatuses(list_, outcome, told);
    } catch (...) {
        window_.SetControlsEnabled(true);
        running_ = false;
        throw;
    }
    window_.SetControlsEnabled(true);
    running_ = false;
    // The user asked to close while the run went: it has ended, its saves done.
    if (closeAfterRun_) FormUnload();
}

bool MainForm::QueryUnload() {
    if (!running_) return false;
    if (closeAfterRun_) return true;  // asked and answered: the run is stopping
    if (form_.Prompts->MsgBox(kStopAndCloseQuestion, ui::vbYesNo) == ui::vbYes) {
        closeAfterRun_ = true;
        form_.ClosingAfterRun = true;
        if (form_.Progress != nullptr) form_.Progress->RequestStop();
    }
    // The window stays until the run has ended; the run then closes it.
    return true;
}

void MainForm::ListChanged() {
    // A change of the list ends the chance to take back a "Clear List".
    form_.ClearedRows.clear();
    if (!headerShown_) return;
    try {
        window_.SetListColumnHeader(1, ListHeaderCaption(list_.Count()));
    } catch (...) {
        // The count is a courtesy; the list itself changed as asked.
    }
}

void MainForm::EnableViewCode() {
    try {
        window_.SetButtonEnabled(2, form_.Combo1->ListCount() > 0);
    } catch (...) {
    }
}

void MainForm::Combo1Click() {
    EnableViewCode();
    // What the rows say was done with the macro chosen before.
    try {
        ClearRowStatuses(list_);
    } catch (...) {
    }
    if (!restoring_) RememberMacroChoice();
}

void MainForm::RememberMacroChoice() {
    // Remembering is a convenience: a store that cannot be written costs the user
    // nothing but the choice next time, so it is not reported at every pick.
    try {
        const int index = form_.Combo1->ListIndex();
        if (form_.Settings == nullptr || index < 0 || static_cast<std::size_t>(index) >= form_.MacroOrigins.size())
            return;
        const MacroOrigin& origin = form_.MacroOrigins[static_cast<std::size_t>(index)];
        form_.Settings->Save(kMacroWorkbookSetting, form_.Text1->Text());
        form_.Settings->Save(kMacroModuleSetting, origin.module);
        form_.Settings->Save(kMacroProcedureSetting, origin.name);
        form_.Settings->Save(kMacroKindSetting, std::to_string(origin.kind));
    } catch (...) {
    }
}

void MainForm::RestoreMacroChoice() {
    try {
        if (form_.Settings == nullptr) return;
        const std::string path = form_.Settings->Get(kMacroWorkbookSetting, "");
        // A workbook moved or deleted since is no choice to bring back.
        if (path.empty() || !FileExists(path)) return;
        const std::string module = form_.Settings->Get(kMacroModuleSetting, "");
        const std::string name = form_.Settings->Get(kMacroProcedureSetting, "");
        const std::string kind = form_.Settings->Get(kMacroKindSetting, "");
        restoring_ = true;
        form_.Text1->SetText(path);
        LoadMacroToCombo(form_);
        for (std::size_t i = 0; i < form_.MacroOrigins.size(); ++i) {
            const MacroOrigin& origin = form_.MacroOrigins[i];
            if (origin.module == module && origin.name == name && std::to_string(origin.kind) == kind &&
                static_cast<int>(i) < form_.Combo1->ListCount()) {
                form_.Combo1->SetListIndex(static_cast<int>(i));
                break;
            }
        }
    } catch (...) {
    }
    restoring_ = false;
    EnableViewCode();
}

void MainForm::RestorePlacement() {
    try {
        if (form_.Settings == nullptr) return;
        const std::string stored = form_.Settings->Get(kWindowPlacementSetting, "");
        ui::WindowPlacement placement;
        char end = 0;
        if (std::sscanf(stored.c_str(), "%d,%d,%d,%d%c", &placement.left, &placement.top, &placement.width,
                        &placement.height, &end) != 4)
            return;
        if (placement.width < kSmallestRememberedSide || placement.height < kSmallestRememberedSide) return;
        window_.SetPlacement(placement);
    } catch (...) {
    }
}

void MainForm::RememberPlacement() {
    try {
        if (form_.Settings == nullptr) return;
        const ui::WindowPlacement placement = window_.Placement();
        form_.Settings->Save(kWindowPlacementSetting, std::to_string(placement.left) + "," +
                                                          std::to_string(placement.top) + "," +
                                                          std::to_string(placement.width) + "," +
                                                          std::to_string(placement.height));
    } catch (...) {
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
    steps.Run(128, [&] {
        window_.AddListColumnHeader(ListHeaderCaption(0));
        headerShown_ = true;
        ListChanged();
    });
    steps.Run(130, [&] { window_.SetListColumnWidthTwips(1, 7000); });
    steps.Run(132, [&] { CheckExcelInstalled(form_); });
    RestorePlacement();
    RestoreMacroChoice();
    EnableViewCode();
}

void MainForm::FormUnload() {
    RememberPlacement();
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
