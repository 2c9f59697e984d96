#pragma once
// Whether a workbook already holds the macro: a standard module with a procedure
// of the macro's name and kind, and whether its text is the macro's. A re-run
// looks here before it adds anything, and replaces such a procedure only where
// the result is still a module that compiles as the old one did: the same kind of
// procedure, and its #If and #End If still paired.
#include <memory>
#include <optional>
#include <string>

#include "platform/excelfile/ExcelContract.h"

namespace tolvarin {

// A procedure of the macro's name and kind in a standard module.
struct PresentProcedure {
    std::shared_ptr<excelfile::CodeModule> module;
    std::string moduleName;
    std::string keyword;  // of its declaration: Sub, Function, Property Get, ...
    std::string name;     // as its declaration spells it
    long firstLine = 0;   // its head: the declaration, or the #If of a block around its header
    long lineCount = 0;   // from there through its End statement
    std::string text;     // those lines
    bool sameText = false;
};

// Two procedure texts are the same when their lines are, each without the blanks
// at its end, and with the blank lines after the last left out.
bool SameProcedureText(const std::string& a, const std::string& b);

// Among every procedure of the macro's name and kind in every standard module,
// top to bottom, leaving out those that a constant condition compiles out (#If
// False, #If 0): the first with the macro's own text; else the first other of the
// macro's declaration keyword; else the first other. nullopt when none is there,
// or when the macro's text declares no procedure. Failures of the project rise.
// Kind is the editor's: a Sub and a Function of one name are both candidates.
std::optional<PresentProcedure> FindPresentProcedure(excelfile::VBProject& project, const std::string& macroText);

// The procedure's lines, head through End statement, replaced by the macro's text
// in its own module; the module's other lines stay as they were. Refused (a
// Failure, the module unchanged) when the macro declares another kind of
// procedure (a Sub for a Function), or when the module's #If and #End If would
// not pair up afterwards.
void ReplaceProcedure(const PresentProcedure& present, const std::string& macroText);

}  // namespace tolvarin
