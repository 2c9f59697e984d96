#pragma once
// The macro transfer: the selected macro's text into one open workbook, as a new
// standard module, and the running-spreadsheet guard of the batch run.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/AppContext.h"
#include "base/ErrorReport.h"
#include "base/ProcedureLocation.h"

namespace tolvarin {

inline const std::string kAddSelectedMacroToExcelLocation = ProcedureLocation("ExcelExtract", "AddSelectedMacroToExcel");

constexpr const char* kOpenExcelQuestion =
    "Excel may be open. It is recommended that you close Excel first."
    "\r"
    "Use Ctrl+Alt+Del > Task Manager > EXCEL.EXE if necessary."
    "\r\n\r\n"
    "Would you like to proceed anyway?";

// The question names at most this many workbooks held open, so it fits on the screen.
constexpr std::size_t kMostHeldOpenListed = 10;

// What the transfer did to the workbook.
enum class TransferResult {
    NotDone,         // a step failed: nothing to save
    Added,           // a new module holds the macro
    Replaced,        // a module's procedure of the macro's name and kind now holds its text
    AlreadyPresent,  // a standard module held the macro's text: nothing was changed
};

// What a transfer did, and the name of the module it added ("" when it added none).
struct Transfer {
    TransferResult result = TransferResult::NotDone;
    std::string moduleName;
};

// The macro a run adds now: the run's given macro, else MacroCodes(selected index + 1);
// none without a valid selection.
std::optional<MacroText> MacroToAdd(AppContext& form);

// The transfer of macro into the workbook, without the window: failures go to sink
// under AddSelectedMacroToExcel's location. Without a macro no module is added and
// step 108 fails as a selection out of range.
Transfer TransferMacro(FailureSink& sink, const RunOptions& options, const std::optional<MacroText>& macro,
                       const std::shared_ptr<excelfile::Workbook>& workbook);

// Adds a standard module holding MacroCodes(selected index + 1) to the workbook.
// With the run's skipPresent or replace, it first looks for the macro's procedure
// in the standard modules (statement 101): the same text there leaves the workbook
// alone, and with replace another text there is replaced in place (statement 108).
// Reports its own failures. Without a valid selection no module is added, so a
// failed transfer never leaves an empty one.
TransferResult AddSelectedMacroToExcel(AppContext& form, const std::shared_ptr<excelfile::Workbook>& workbook);

// True when the macro-enabled copy a run would save a workbook as (copyPath, beside
// it) is there already and holds the selected macro as a re-run looks for it: a
// standard module's procedure of the macro's name and kind with the same text. The
// copy is only read, never written. A copy that is no regular file, or cannot be
// read, gives false: the save then refuses its name as taken.
bool CopyHoldsSelectedMacro(AppContext& form, const std::string& copyPath);
// The same look for a given macro text, with an instance of excel.
bool CopyHoldsMacro(excelfile::ExcelFactory* excel, const std::string& copyPath, const std::string& code);

// True when a spreadsheet program that can hold workbooks open runs for this user;
// no shell, or any failure, gives false.
bool IsExcelRunning(shell::Shell* shell);

// A listed workbook that a spreadsheet program holds open, and the owner or lock
// file beside it that says so.
struct HeldOpenWorkbook {
    std::string workbook;
    std::string lockFile;
};

// The listed workbooks held open. Any failure gives those found so far.
std::vector<HeldOpenWorkbook> WorkbooksHeldOpen(const ui::ListView& list);

// The guard's question, with the workbooks held open below it.
std::string OpenExcelQuestion(const std::vector<HeldOpenWorkbook>& heldOpen);

// The guard's question where no Excel can run: it names what it found, the
// programs with their process ids and the workbooks with their lock files.
// running: a program was found that the shell could not name.
std::string OpenSpreadsheetQuestion(bool running, const std::vector<shell::SpreadsheetProcess>& programs,
                                    const std::vector<HeldOpenWorkbook>& heldOpen);

// True when the run must not start: such a program is running or a listed workbook
// is held open, and the user declined to go on.
bool CancelForOpenExcel(AppContext& form);

}  // namespace tolvarin
