/*
 * Builds the main window's context from its own widgets and the services handed in, then restores
 * the check box and hooks the file list's events to that context. Button clicks go by number
 * through one table to the handlers, which act on the shared context. Form_Load runs the start-up
 * as numbered steps through Steps. The mouse-move handlers switch the pointer between the default
 * and the custom one, but never while it shows busy.
 */
#include "app/Form1.h"

#include "app/MacroWindows.h"
#include "app/SampleFiles.h"
#include "app/StartUp.h"
#include "base/ErrorReport.h"
#include "base/WindowLook.h"
#include "batch/BatchRun.h"
#include "excel/ExcelInstances.h"
#include "excel/MacroSourcePanel.h"
#include "filelist/AddAllFilesInFolder.h"
#include "filelist/AddFilesDialog.h"
#include "filelist/FileList.h"
#include "platform/Failure.h"

namespace tolvarin {

namespace {

// The failure number raised with "Invalid picture" when the hand pointer file exists but cannot be
// loaded.
constexpr long kInvalidPicture = 481;

// The remembered state of Check1, "True" or "False".
constexpr const char* kSkipPresentSetting = "SkipPresent";

// The buttons' handlers by button number, with the names their reports carry.
struct ButtonHandler {
    const char* name;
    void (*handler)(AppContext&);
};
// Indexed by button number minus one, so the buttons are numbered 1 to 8.
constexpr ButtonHandler kButtonHandlers[] = {
    {"PushButton1_Click", &PushButton1_Click}, {"PushButton2_Click", &PushButton2_Click},
    {"PushButton3_Click", &PushButton3_Click}, {"PushButton4_Click", &PushButton4_Click},
    {"PushButton5_Click", &PushButton5_Click}, {"PushButton6_Click", &PushButton6_Click},
    {"PushButton7_Click", &PushButton7_Click}, {"PushButton8_Click", &PushButton8_Click},
};

}  // namespace

Form1::Form1(Form1Services services, QWidget* parent) : ui::MainWindow(parent), services_(std::move(services)) {
    form_.ListView1 = &List();
    form_.Combo1 = &Combo();
    form_.Text1 = &Text();
    form_.Pointer = &Pointer();
    // A dialog handed in takes precedence over the window's own, so it can be replaced.
    form_.CommonDialog1 = services_.fileDialog ? services_.fileDialog : &OpenDialog();
    form_.FolderDialog = services_.folderDialog ? services_.folderDialog : &FolderPicker();
    form_.Prompts = services_.prompts;
    form_.Settings = services_.settings;
    form_.Excel = services_.excel.get();
    form_.Shell = services_.shell;
    form_.ProgramFolder = services_.programFolder;
    form_.SamplesFolder = services_.samplesFolder;
    form_.DoEvents = [] { PumpEvents(); };
    form_.Random = services_.random ? services_.random : ClockSeededRandom();
    // Without a given way to end, the program ends by leaving the window's event loop.
    form_.EndProgram = services_.endProgram ? services_.endProgram : [] { EndEventLoop(); };
    form_.ShowMacroCode = [this](const std::string& text) { ShowMacroCodeWindow(form_, this, text); };
    form_.ShowMacroAccessHelp = [this] { ShowMacroAccessHelpWindow(form_, this); };
    form_.Progress = NewProgressWindow();

    // A setting that cannot be read leaves the box as it starts: off.
    try {
        // Only the text "True" turns the box on. With no settings store, the box keeps its
        // starting state.
        if (form_.Settings) SetCheck1Value(form_.Settings->Get(kSkipPresentSetting, "False") == "True");
    } catch (...) {
    }
    // Read back from the box, so the run option matches what the box shows even when the setting
    // could not be read.
    form_.RunOptions.skipPresent = Check1Value();
    form_.RunOptions.offerMacroEnabledCopies = true;

    // Attached last, once every context field the list's handlers may use has been set.
    AttachListEvents(FileListEventHandlers(form_), services_.programFolder);
}

Form1::~Form1() {
    // The list's handlers refer to the context, which goes before the widgets do.
    DetachListEvents();
}

void Form1::PushButtonClick(int number) {
    // The handlers report their own failures; whatever still escapes is reported
    // here, as no failure may leave a window event unfinished.
    const ButtonHandler& button = kButtonHandlers[number - 1];
    try {
        // The handler gets the shared context, not the window.
        button.handler(form_);
    } catch (...) {
        ShowErrorReport(*form_.Prompts, std::string("in Pellquist2021/08/31.Form1.") + button.name + " ", 0,
                        CurrentFailureDescription());
    }
}

void Form1::Check1Click() { Check1_Click(); }

void Form1::Check1_Click() {
    Steps steps(form_, "in Pellquist2021/08/31.Form1.Check1_Click ");
    // The run option follows the box first; the choice is then saved under the key the constructor
    // reads.
    steps.Run(100, [&] { form_.RunOptions.skipPresent = Check1Value(); });
    steps.Run(102, [&] { form_.Settings->Save(kSkipPresentSetting, Check1Value() ? "True" : "False"); });
}

void Form1::Form_Load() {
    Steps steps(form_, "in Pellquist2021/08/31.Form1.Form_Load ");
    const std::string& folder = form_.ProgramFolder;
    steps.Run(102, [&] { ApplySkin(folder); });
    // A missing cursor file leaves the pointer as it is without any report; only a file that is
    // present but cannot be loaded fails.
    if (steps.Test(104, [&] { return FileExists(folder + "/HAND-M.CUR"); })) {
        steps.Run(106, [&] {
            if (!LoadHandPointer(folder)) throw Failure(kInvalidPicture, "Invalid picture");
        });
    }
    steps.Run(108, [&] { OccasionalHomePage(form_); });
    // The sample files are recorded only while the "Snapshot" setting is still empty.
    if (steps.Test(108, [&] { return form_.Settings->Get("Snapshot", "").empty(); }))
        steps.Run(108, [&] { RecordSampleFiles(form_); });
    steps.Run(126, [&] { SetCaption(kProductName); });
    steps.Run(126, [&] { ShowApplicationIcon(); });
    steps.Run(126, [&] { SetAppTitle(*form_.Prompts); });
    steps.Run(128, [&] { List().AddColumnHeader("Excel File(s)"); });
    // The list's one column is set to 7000 twips.
    steps.Run(130, [&] { List().SetColumnWidthTwips(1, 7000); });
    // Runs last, as this check may end the program.
    steps.Run(132, [&] { CheckExcelInstalled(form_); });
}

void Form1::FormUnload() {
    // The macro windows close before the program ends, so none is left open.
    CloseMacroWindows();
    form_.EndProgram();
}

void Form1::FormMouseMove() {
    // A busy pointer stays during work; otherwise the arrow returns off the buttons.
    if (Pointer().MousePointer() != ui::kPointerBusy) Pointer().SetMousePointer(ui::kPointerDefault);
}

void Form1::Frame1MouseMove() {
    if (Pointer().MousePointer() != ui::kPointerBusy) Pointer().SetMousePointer(ui::kPointerDefault);
}

void Form1::PushButtonMouseMove() {
    // Over a button the custom pointer shows; other areas set the default one back.
    if (Pointer().MousePointer() != ui::kPointerBusy) Pointer().SetMousePointer(ui::kPointerCustom);
}

}  // namespace tolvarin
