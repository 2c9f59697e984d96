#pragma once
// A module as the VBA editor's Export File writes it: a standard module as .bas,
// a class or document module as .cls under its class header, a form as .frm under
// its designer's header. The designer's binary part (the .frx beside a .frm) is
// not made: its controls live in streams only the forms runtime reads.
#include <string>
#include <vector>

#include "platform/excelfile/vba/VbaProject.h"

namespace tolvarin::excelfile::vba {

struct ExportedModule {
    std::string name;       // the component's name, UTF-8
    std::string extension;  // "bas", "cls" or "frm"
    std::string bytes;      // the file, in the project's code page, CR LF line ends
    // A form whose file lacks the designer's binary part, or, without a VBFrame
    // stream in the project, its whole header too.
    bool designerLeftOut = false;
};

// Every module of the project, in project order. Throws kProjectLocked for a
// locked project, whose modules the editor does not show.
std::vector<ExportedModule> ExportModules(const VbaProject& project);

// The file as UTF-8. Throws Failure naming the module when its bytes hold a value
// the project's code page leaves undefined, which no UTF-8 text could carry back.
std::string ExportedText(const ExportedModule& module, int codePage);

}  // namespace tolvarin::excelfile::vba
