#pragma once
// The Excel operations the system calls, as interfaces. The file engine serves
// them by reading and writing workbook files itself; tests hand in scripted doubles.
// Objects are shared: dropping the last pointer releases the object. Indexes are
// 1-based and lines are counted from 1, as in Excel. Every failure is a Failure.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/WorkbookFormatTable.h"
#include "platform/excelfile/vba/ModuleType.h"

namespace tolvarin::excelfile {

// Component types, as numbers: the contract's Type and Add take them so.
constexpr int vbext_ct_StdModule = vba::ComponentTypeNumber(vba::ModuleType::Standard);
constexpr int vbext_ct_ClassModule = vba::ComponentTypeNumber(vba::ModuleType::Class);
constexpr int vbext_ct_MSForm = vba::ComponentTypeNumber(vba::ModuleType::Form);
constexpr int vbext_ct_Document = vba::ComponentTypeNumber(vba::ModuleType::Document);

// Procedure kinds.
constexpr int vbext_pk_Proc = 0;
constexpr int vbext_pk_Let = 1;
constexpr int vbext_pk_Set = 2;
constexpr int vbext_pk_Get = 3;

class CodeModule {
public:
    virtual ~CodeModule() = default;
    virtual long CountOfDeclarationLines() = 0;
    virtual long CountOfLines() = 0;
    // Name of the procedure holding the line ("" in the declarations); kind is set.
    virtual std::string ProcOfLine(long line, int& kind) = 0;
    virtual long ProcBodyLine(const std::string& name, int kind) = 0;
    virtual long ProcStartLine(const std::string& name, int kind) = 0;
    virtual long ProcCountLines(const std::string& name, int kind) = 0;
    // The lines joined with CR LF, without a line break after the last one.
    virtual std::string Lines(long startLine, long count) = 0;
    virtual void AddFromString(const std::string& text) = 0;
    // Not Excel's: for a module added since the workbook was opened, the exported
    // file its text came from. The save keeps that file's Attribute lines (a
    // macro's description, its shortcut key) beside the lines they stood beside,
    // where the module's lines still match the file's. Doubles may ignore it.
    virtual void KeepAttributesOf(const std::string& exportedSource) { (void)exportedSource; }
    // The editor's own line operations. DeleteLines fails unless every line named
    // is in the module; InsertLines puts the text's lines before the line given
    // (past the end: after the last). The engine serves them for standard modules.
    virtual void DeleteLines(long startLine, long count) = 0;
    virtual void InsertLines(long line, const std::string& text) = 0;
};

class VBComponent {
public:
    virtual ~VBComponent() = default;
    virtual int Type() = 0;
    virtual std::string Name() = 0;
    virtual std::shared_ptr<tolvarin::excelfile::CodeModule> CodeModule() = 0;
};

class VBComponents {
public:
    virtual ~VBComponents() = default;
    virtual long Count() = 0;
    virtual std::shared_ptr<VBComponent> Item(long index) = 0;
    virtual std::shared_ptr<VBComponent> Add(int componentType) = 0;
};

class VBProject {
public:
    virtual ~VBProject() = default;
    // Fails as FailureKind::ProjectLocked for a project protected with a password.
    virtual std::shared_ptr<tolvarin::excelfile::VBComponents> VBComponents() = 0;
};

// Saves that reach the disk together, so that saving many workbooks costs one flush
// instead of one per workbook. Each save keeps its own all-or-nothing promise.
class SaveGroup {
public:
    virtual ~SaveGroup() = default;
    // Puts the new file of every save handed to the group in its original's place
    // and tells each save's outcome.
    virtual void Commit() = 0;
    // Saves handed to the group and not yet committed.
    virtual std::size_t Pending() const = 0;
    // The group takes no more saves without committing those it has: a save handed
    // to a full group commits the others first. Callers commit when it is full.
    virtual bool Full() const = 0;
    // Called every few milliseconds while a commit waits for the disk, so that a
    // window can go on handling its events meanwhile.
    void SetWhileWaiting(std::function<void()> whileWaiting) { whileWaiting_ = std::move(whileWaiting); }
    // Takes the saves waiting in held, a group of the same factory's CreateHeldSaveGroup,
    // after those it has; a full group commits its own first. held is left empty.
    virtual void Absorb(SaveGroup& held) {
        if (held.Pending() != 0)
            throw Failure(FailureKind::Internal, {}, "saves held by another kind of group cannot be taken over");
    }

protected:
    std::function<void()> whileWaiting_;
};

// Told once a save given to a group has ended: nullptr when the new file is in
// place and on the disk, else the failure (the file is then as it was).
using SaveDone = std::function<void(const Failure* failure)>;

// A group whose saves are done at once: for doubles and for workbooks not made by
// the engine.
class ImmediateSaveGroup : public SaveGroup {
public:
    void Commit() override {}
    std::size_t Pending() const override { return 0; }
    bool Full() const override { return false; }
};

class Workbook {
public:
    virtual ~Workbook() = default;
    virtual std::string FullName() = 0;
    // One of the xl… file formats above. Doubles that do not say are a macro-enabled workbook.
    virtual int FileFormat() { return xlOpenXMLWorkbookMacroEnabled; }
    // Fails as FailureKind::AccessRefused when access to code projects is refused.
    virtual std::shared_ptr<tolvarin::excelfile::VBProject> VBProject() = 0;
    virtual void Save() = 0;
    // Save, with the new file written and checked now and put in place by the group
    // at its Commit. Failures found before that are thrown here, as Save throws
    // them; done is then not called.
    virtual void SaveInto(SaveGroup& group, SaveDone done) {
        (void)group;
        Save();
        done(nullptr);
    }
    virtual void Close(bool saveChanges) = 0;
    // Everything Save does short of writing: its checks, and the new content made,
    // read back and checked where the engine can do so without a file. Throws as
    // Save would; the workbook's file and folder are not touched either way.
    // Doubles that never fail to save need not check anything.
    virtual void CheckSave() {}
    // Excel's "Save As" into the macro-enabled form of a format that cannot hold
    // macros (.xlsx to .xlsm, .xltx to .xltm), beside the workbook's file: every save
    // from now on writes that copy, which must not exist yet, and never the file
    // itself. Returns the copy's path. Doubles make no copies.
    virtual std::string SaveAsMacroEnabledCopy() {
        throw Failure(FailureKind::Unsupported, FullName(), "cannot be saved as a macro-enabled copy");
    }
    // What the last Save changed beyond what was asked, for the user to read
    // (a digital signature dropped, for one). Doubles need not say anything.
    virtual std::vector<std::string> SaveNotes() { return {}; }
};

class Workbooks {
public:
    virtual ~Workbooks() = default;
    // editable is given (true) only for templates.
    virtual std::shared_ptr<Workbook> Open(const std::string& fileName,
                                           std::optional<bool> editable = std::nullopt) = 0;
    // Opens the file only to look at it, as Open with ReadOnly:=True does: the file
    // is never written, whatever is asked of the workbook. Doubles open as Open does.
    virtual std::shared_ptr<Workbook> OpenReadOnly(const std::string& fileName) { return Open(fileName); }
    virtual long Count() = 0;
    virtual std::shared_ptr<Workbook> Item(long index) = 0;
};

class Application {
public:
    virtual ~Application() = default;
    // The default property.
    virtual std::string Name() = 0;
    virtual std::shared_ptr<tolvarin::excelfile::Workbooks> Workbooks() = 0;
    virtual void SetDisplayAlerts(bool displayAlerts) = 0;
    virtual void Quit() = 0;
};

// A call on an object the caller does not hold fails the way an unset object
// variable does, so a row or step without its workbook is reported, never acted on.
template <typename T>
T& Need(const std::shared_ptr<T>& object) {
    if (!object) throw Failure(FailureKind::ObjectNotSet, {}, {});
    return *object;
}

// Creates a new, separate instance each time, or throws.
class ExcelFactory {
public:
    virtual ~ExcelFactory() = default;
    virtual std::shared_ptr<Application> CreateApplication() = 0;
    // A group for the saves of this factory's workbooks.
    virtual std::shared_ptr<SaveGroup> CreateSaveGroup() { return std::make_shared<ImmediateSaveGroup>(); }
    // A group whose saves are written and checked but never put in place by it: they
    // wait until a group of CreateSaveGroup absorbs them, and a held group dropped
    // with saves in it leaves their files as they were. It may be made and filled on
    // another thread than the one that absorbs it. nullptr where the factory's objects
    // must all be used from one thread: its workbooks are then worked on one at a time.
    virtual std::shared_ptr<SaveGroup> CreateHeldSaveGroup() { return nullptr; }
};

}  // namespace tolvarin::excelfile
