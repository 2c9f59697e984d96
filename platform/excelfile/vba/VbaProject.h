#pragma once
// A VBA project as stored in a compound-file storage (the _VBA_PROJECT_CUR storage
// of a .xls, or the root of xl/vbaProject.bin): its modules in project order with
// their code as the editor shows it, and the one change the system makes: new
// standard modules.
#include <memory>
#include <string>
#include <vector>

#include "platform/excelfile/cfb/StorageTree.h"

namespace tolvarin::excelfile::vba {

struct Module {
    std::string name;   // UTF-8
    int type = 1;       // 1 standard, 2 class, 3 form, 100 document
    std::string code;   // UTF-8, lines joined with CR LF, Attribute lines left out
    bool added = false; // added since the project was read
};

class VbaProject {
public:
    // Throws Failure with a clear description when the storage is no readable project.
    static VbaProject Read(const cfb::Entry& projectStorage);

    // A complete new project storage holding one document module for the workbook
    // and one for each sheet, named by their code names: the VBA storage (dir,
    // _VBA_PROJECT, one stream per module) and PROJECT and PROJECTwm beside it. The
    // returned storage has no name; the caller names it (_VBA_PROJECT_CUR in a
    // .xls) or makes it the root of xl/vbaProject.bin. Throws when a name cannot be
    // held by the code page, is empty or is used twice.
    static cfb::Entry CreateStorage(const std::string& workbookCodeName,
                                    const std::vector<std::string>& sheetCodeNames, int codePage);

    // Locked for viewing with a password: the editor shows no component or code.
    bool IsLocked() const;
    // The project storage holds a digital signature, which WriteInto drops because
    // a changed project no longer matches it.
    bool IsSigned() const;
    // PROJECTCODEPAGE as stored (0 is read and written as 1252).
    int CodePage() const;
    const std::string& Name() const;
    std::vector<Module>& Modules();
    const std::vector<Module>& Modules() const;

    // Appends a new, empty standard module named with the first free Module1,
    // Module2, ... and returns its index in Modules().
    std::size_t AddStandardModule();

    // Writes the added modules (and any module whose code was changed) into the
    // storage: their streams, the dir stream, PROJECT, PROJECTwm, a
    // version-independent _VBA_PROJECT, no __SRP_* caches, no signature.
    // Everything else stays byte for byte; with nothing changed, nothing is
    // touched. Always works from the project as read, so calling it again (or on a
    // fresh copy of the storage) gives the same result. Throws Failure, before
    // touching the storage, when a code cannot be held by the project's code page,
    // and kProjectLocked for a locked project.
    void WriteInto(cfb::Entry& projectStorage) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tolvarin::excelfile::vba
