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
    // and one for each sheet, named by their code names.
    static cfb::Entry CreateStorage(const std::string& workbookCodeName,
                                    const std::vector<std::string>& sheetCodeNames, int codePage);

    bool IsLocked() const;
    int CodePage() const;
    std::vector<Module>& Modules();
    const std::vector<Module>& Modules() const;

    // Appends a new, empty standard module named with the first free Module1,
    // Module2, ... and returns its index in Modules().
    std::size_t AddStandardModule();

    // Writes the added modules into the storage: their streams, the dir stream,
    // PROJECT, PROJECTwm, a version-independent _VBA_PROJECT, no __SRP_* caches.
    // Everything else stays byte for byte. Throws when a code cannot be held by
    // the project's code page.
    void WriteInto(cfb::Entry& projectStorage) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tolvarin::excelfile::vba
