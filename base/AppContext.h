#pragma once
// The main window as the system's procedures see it: its controls and the platform
// services they call. The window program fills it with its widgets and the desktop;
// the command line with plain controls and the console; tests with doubles.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/excelfile/ExcelContract.h"
#include "platform/settings/SettingsStore.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/RunProgress.h"

namespace tolvarin {

class FailureSink;

// What a run does where a workbook already holds the macro, and whether it writes.
// All off: every workbook gets the macro as a new module, and is saved.
// A macro as a run adds it: a module's text, and the exported file it came from
// ("" for plain code), whose Attribute lines the new module keeps.
struct MacroText {
    std::string code;
    std::string exportedSource;
};

struct RunOptions {
    // A workbook whose standard modules hold the macro's procedure with the same
    // text is left alone and counted as already present.
    bool skipPresent = false;
    // The same, and a procedure of the macro's name and kind with another text is
    // replaced by the macro's text in its own module (refused for a procedure of
    // another kind, or where #If and #End If would not pair up afterwards).
    bool replace = false;
    // Every check up to the save, and nothing written.
    bool dryRun = false;
    // A workbook whose format cannot hold macros (.xlsx, .xltx) is saved as a
    // macro-enabled copy beside it (.xlsm, .xltm) instead of being refused.
    bool macroEnabledCopy = false;
    // At the end of a run that refused such workbooks the user is asked whether to
    // save macro-enabled copies of them: the window asks, the command line does not.
    bool offerMacroEnabledCopies = false;
    // The macro to add, given as it is; without it, the macro list's selected entry.
    std::optional<MacroText> macro;
    // How many workbooks are opened, changed and checked side by side: 0 for one per
    // processor, 1 for one after another on the thread that runs the window.
    unsigned workers = 0;
};

// A row of the file list with what the last run made of it.
struct ListRow {
    std::string text;
    ui::RowStatus status;
};

// Where a procedure listed in Combo1 stands in the macro workbook: its module, its
// name and its kind (excelfile's vbext_pk_* value).
struct MacroOrigin {
    std::string module;
    std::string name;
    int kind = 0;
};

struct AppContext {
    // Controls of Form1.
    ui::ListView* ListView1 = nullptr;
    ui::ComboBox* Combo1 = nullptr;
    ui::TextBox* Text1 = nullptr;
    ui::WindowPointer* Pointer = nullptr;  // the main window's MousePointer
    ui::FileDialog* CommonDialog1 = nullptr;
    ui::FolderDialog* FolderDialog = nullptr;

    // Services.
    ui::Prompts* Prompts = nullptr;
    FailureSink* Failures = nullptr;     // where failed steps go; the report box when none
    ui::RunProgress* Progress = nullptr;  // the progress of a run; none is shown when none
    settings::SettingsStore* Settings = nullptr;
    excelfile::ExcelFactory* Excel = nullptr;
    shell::Shell* Shell = nullptr;
    std::string ProgramFolder;                      // without a trailing separator
    std::string SamplesFolder;                      // the samples a run may change; ProgramFolder/Samples when empty
    std::function<void()> DoEvents = [] {};         // let pending window events run
    std::function<double()> Random;                 // a draw in [0, 1)
    std::function<void()> EndProgram;               // ends the program at once
    std::function<void(const std::string&)> ShowMacroCode;  // Form2, modal
    std::function<void()> ShowMacroAccessHelp;              // Form3, modeless

    // The macro-code collection: item k (1-based) is MacroCodes[k - 1].
    std::vector<std::string> MacroCodes;
    // Where each of them was found, in the same order.
    std::vector<MacroOrigin> MacroOrigins;

    // The rows "Clear List" took from a long list, which Ctrl+Z puts back until the
    // list changes again.
    std::vector<ListRow> ClearedRows;

    // Set by the window's check box and the command line's options.
    tolvarin::RunOptions RunOptions;

    // The user chose to stop the run and close the program: the run ends without
    // its closing question and message, as nobody is there to read them.
    bool ClosingAfterRun = false;
};

}  // namespace tolvarin
