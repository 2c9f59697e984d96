#pragma once
// A VBA project as stored in a compound-file storage (the _VBA_PROJECT_CUR storage
// of a .xls, or the root of xl/vbaProject.bin): its modules in project order with
// their code as the editor shows it, and the one change the system makes: new
// standard modules.
#include <memory>
#include <string>
#include <vector>

#include "platform/excelfile/cfb/StorageTree.h"
#include "platform/excelfile/vba/ModuleType.h"
#include "platform/excelfile/text/ReadBudget.h"

namespace tolvarin::excelfile::vba {

// The document modules a new project holds, each with the base class Excel gives
// its kind of document.
struct DocumentModule {
    enum Kind { Workbook, Worksheet, Chart };
    std::string name;  // UTF-8, the document's code name
    Kind kind = Worksheet;
};

struct Module {
    std::string name;   // UTF-8
    ModuleType type = ModuleType::Standard;
    std::string code;   // UTF-8, lines joined with CR LF, Attribute lines left out
    bool added = false; // added since the project was read
    // An added module's exported file (Attribute lines included) whose Attribute
    // lines its stored source keeps beside the lines they stood beside.
    std::string attributeSource;
};

class VbaProject {
public:
    // Throws Failure with a clear description when the storage is no readable project.
    // Decompressing draws on the workbook's budget; without one, on a budget for the
    // storage's own size.
    static VbaProject Read(const cfb::Entry& projectStorage, text::ReadBudget& budget);
    static VbaProject Read(const cfb::Entry& projectStorage);

    // A complete new project storage holding one document module for the workbook
    // and one for each sheet, named by their code names: the VBA storage (dir,
    // _VBA_PROJECT, one stream per module) and PROJECT and PROJECTwm beside it. The
    // returned storage has no name; the caller names it (_VBA_PROJECT_CUR in a
    // .xls) or makes it the root of xl/vbaProject.bin. Throws, naming the code
    // name, when a name is no code name Excel accepts (CheckCodeName), cannot be
    // held by the code page or is used twice.
    static cfb::Entry CreateStorage(const std::string& workbookCodeName,
                                    const std::vector<DocumentModule>& sheets, int codePage);

    // Throws Failure naming `name` unless Excel would take it as a document's code
    // name: a VBA identifier (a letter, then letters, digits and underscores), no
    // word the language reserves, that its module stream can be named after in full.
    static void CheckCodeName(const std::string& name);

    // Whether the project holds macros: a module that is not a document's, or code
    // in any module. A .xls whose project holds none may say so in the workbook.
    bool HoldsMacros() const;

    // Locked for viewing with a password: the editor shows no component or code.
    bool IsLocked() const;
    // The project storage holds a digital signature, which WriteInto drops because
    // a changed project no longer matches it.
    bool IsSigned() const;
    // PROJECTCODEPAGE as stored (0 is read and written as 1252).
    int CodePage() const;
    const std::string& Name() const;
    // Every module with its code. The code of a module read is decoded from its
    // stored source on the first call and kept from then on: as much memory as all
    // the project's code. Names are fixed; modules are added by AddStandardModule.
    std::vector<Module>& Modules();
    const std::vector<Module>& Modules() const;

    // The modules without their code, which none of these decodes: a project read
    // holds its modules' compressed sources, not their text.
    std::size_t ModuleCount() const;
    const std::string& ModuleName(std::size_t index) const;
    ModuleType TypeOf(std::size_t index) const;
    // The index of the first module of that name (as VBA compares names), or npos.
    std::size_t FindModule(const std::string& name) const;
    // A module's code as the editor shows it: as set, or else decoded from its
    // stored source anew on each call, and not kept.
    std::string Code(std::size_t index) const;
    void SetCode(std::size_t index, std::string code);
    // An added module's exported file, whose Attribute lines its save keeps
    // (Module::attributeSource); false, and nothing kept, for a module read.
    bool KeepAttributesOf(std::size_t index, std::string exportedSource);
    // Whether WriteInto writes the module's source: it was added or its code changed.
    bool WritesSource(std::size_t index) const;
    // Whether the source of a module read is exactly `bytes`, with the 0x00 padding
    // that the editor's text leaves out counted in: what every other reader finds
    // in the file.
    bool SourceReadsAs(std::size_t index, const std::string& bytes) const;
    // Whether another project (read from what WriteInto wrote) holds this module's
    // source exactly as this one read it: the same code page and, byte for byte, the
    // same compressed source, which therefore reads as the same code. False for a
    // module added here.
    bool HoldsSourceAsRead(std::size_t index, const VbaProject& other, std::size_t otherIndex) const;

    // A module's source as the project stores it: in the project's code page,
    // Attribute lines included, CR LF line ends. For a module read and unchanged,
    // the bytes read, whatever the code page makes of them; for one changed or
    // added, what WriteInto would store (throws as WriteInto would when the code
    // page cannot hold it).
    std::string StoredSourceBytes(std::size_t index) const;
    // The VBFrame stream of a designer module's storage: the designer's class id
    // and its properties, as text in the project's code page. "" when the project
    // holds none for the module.
    const std::string& DesignerFrameBytes(std::size_t index) const;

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
