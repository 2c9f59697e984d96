#pragma once
// Whether a workbook already holds the macro: a standard module with a procedure
// of the macro's name and kind, and whether its text is the macro's. A re-run
// looks here before it adds anything.
#include <memory>
#include <optional>
#include <string>

#include "platform/excelfile/ExcelContract.h"

namespace tolvarin {

// A procedure of the macro's name and kind in a standard module.
struct PresentProcedure {
    std::shared_ptr<excelfile::CodeModule> module;
    std::string moduleName;
    long bodyLine = 0;   // its declaration
    std::string text;    // from its declaration through its End statement
    long lineCount = 0;  // the lines of that text
    bool sameText = false;
};

// Two procedure texts are the same when their lines are, each without the blanks
// at its end, and with the blank lines after the last left out.
bool SameProcedureText(const std::string& a, const std::string& b);

// The standard modules' procedure of the macro's name and kind: the first with the
// macro's own text, else the first with another text; nullopt when none holds one,
// or when the macro's text declares no procedure. Failures of the project rise.
std::optional<PresentProcedure> FindPresentProcedure(excelfile::VBProject& project, const std::string& macroText);

// The procedure's lines, declaration through End statement, replaced by the
// macro's text in its own module; the module's other lines stay as they were.
void ReplaceProcedure(const PresentProcedure& present, const std::string& macroText);

}  // namespace tolvarin
