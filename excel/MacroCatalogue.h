#pragma once
// The macro catalogue: the procedures of the macro workbook's standard modules,
// their names in Combo1 and their texts in MacroCodes, kept in step.
#include <memory>
#include <string>

#include "base/AppContext.h"
#include "base/ProcedureLocation.h"

namespace tolvarin {

inline const std::string kLoadMacroToComboLocation = ProcedureLocation("ExcelExtract", "LoadMacroToCombo");

// The page that explains Excel's setting for access to code projects.
constexpr const char* kProjectAccessSearchAddress =
    "https://www.google.com/"
    "search?q=programmatic+access+to+visual+basic+project+is+not+trusted"
    "&oq=programattic+access+to+visual+basic+project+is+not+trusted";

constexpr const char* kProjectAccessQuestion =
    "Programmatic Access to Visual Basic Project is not trusted."
    "\r\n\r\n"
    "Would you like me to open Google to show you how to solve this error?";

// Reads the path from Text1 and refills Combo1 and MacroCodes. Reports its own
// failures. False when the workbook's procedures could not be read at all (it did
// not open, its project is locked or damaged, or its format cannot hold macros);
// the user has then been told why.
bool LoadMacroToCombo(AppContext& form);

// The number of components of the workbook's code project, or 0 when it cannot be
// read. A refused access (1004) first asks whether to open the explaining page, and
// sets refused where given; any other reason is put into unreadable, where one is given.
long CountProjectComponents(AppContext& form, const std::shared_ptr<excelfile::Workbook>& workbook,
                            std::string* unreadable = nullptr, bool* refused = nullptr);

// What the macro list shows for a procedure: its name, and for a property which of
// Get, Let and Set it is ("WorkbookAuthor (Get)").
std::string MacroEntryCaption(const std::string& name, int kind);

// Why the macro list stays empty for a workbook whose procedures cannot be read.
std::string MacroListEmptyMessage(const std::string& path, const std::string& why);

constexpr const char* kNoStandardModuleProcedures =
    "It has no procedures in standard modules: a macro to add must be a Sub, Function or Property of a "
    "standard module.";

constexpr const char* kCannotHoldMacros =
    "Its format (.xlsx or .xltx) cannot hold macros: it has no place for a VBA project.";

}  // namespace tolvarin
