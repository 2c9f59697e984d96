#pragma once
// One workbook file as the engine holds it: its container, its VBA project (or,
// for a workbook without one, the document components Excel would show), the
// changes made since it was read, and the save that writes them. Nothing touches
// the file before Save. OpenWorkbookFile (WorkbookOpening.h) reads one.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/excelfile/cfb/FileBytes.h"
#include "platform/excelfile/vba/VbaProject.h"

namespace tolvarin::excelfile {

class NewFile;
class OriginalFile;
enum class FileAccess;
class WorkbookFile;

// A save half done: the new file written beside the original, read back and
// checked, its flush begun, but not yet in the original's place.
struct PendingSave {
    PendingSave();
    ~PendingSave();
    std::string path;
    std::shared_ptr<OriginalFile> original;  // locked until the pending save ends
    std::unique_ptr<NewFile> file;
    std::unique_ptr<WorkbookFile> saved;  // the workbook as the new file holds it
    std::vector<std::string> notes;
};

class WorkbookFile {
public:
    virtual ~WorkbookFile();

    const std::string& Path() const { return path_; }
    // Excel's number for the file's format (xlExcel8, xlOpenXMLWorkbook, …).
    virtual int FileFormat() const = 0;
    // A spreadsheet program's lock file beside the workbook: it was opened read-only.
    const std::optional<std::string>& LockFile() const { return lockFile_; }

    bool IsLocked() const { return project_ && project_->IsLocked(); }
    // The VBA project the file holds, or nullptr for a workbook without one (until
    // a save writes the project made for it).
    const vba::VbaProject* Project() const { return project_ ? &*project_ : nullptr; }
    // The components in project order, each with its code. Throws kProjectLocked for
    // a locked project. Decodes every module's code and keeps it: the accessors
    // below answer without that.
    const std::vector<vba::Module>& Components() const;
    // How many components there are, and each one's name, type and code. Each
    // throws kProjectLocked for a locked project.
    std::size_t ComponentCount() const;
    const std::string& ComponentName(std::size_t index) const;
    vba::ModuleType ComponentType(std::size_t index) const;
    // Decoded from the file on each call for a module not changed, and not kept.
    std::string Code(std::size_t index) const;
    // The index of the component with this name (ignoring case), or npos.
    std::size_t Find(const std::string& name) const;
    std::size_t AddStandardModule();
    void SetCode(std::size_t index, std::string code);
    // An added module's exported file, whose Attribute lines its save keeps
    // (vba::Module::attributeSource); other modules keep their own and ignore it.
    void KeepAttributesOf(std::size_t index, std::string exportedSource);
    bool Changed() const { return changed_; }
    // Counts every change to components or code, so views can tell when to refresh.
    std::uint64_t Revision() const { return revision_; }

    // Writes the changes into the file; with none, the file is left alone. Throws
    // Failure naming the file, which is then exactly as it was. A save that returns
    // has put the new file in place, complete, checked and on the disk.
    void Save();
    // What the last save changed beyond what was asked (a signature dropped).
    const std::vector<std::string>& SaveNotes() const { return notes_; }

    // Closing: lets go of the file and its lock; saves still pending keep theirs.
    void LetGoOfFile() { original_.reset(); }

    // The first half of a save, for saving many workbooks with one flush: the new
    // file written and checked. nullptr when nothing changed. Throws Failure naming
    // the file, which is then exactly as it was.
    std::unique_ptr<PendingSave> PrepareSave();
    // The second half, once the pending save's new file has replaced the original:
    // the workbook becomes what the new file holds.
    void Saved(PendingSave& save);

    // From now on the workbook is saved as a macro-enabled copy beside its file, as
    // Excel's "Save As" .xlsm (.xltm for a template) would make it, instead of over
    // it: for a workbook whose format cannot hold macros. Returns the copy's path.
    // The file itself is never written; once the copy is saved, the workbook is the
    // copy. Throws Failure naming the file when its format has no macro-enabled
    // form to take or can hold macros already.
    std::string SaveAsMacroEnabledCopy();

    // A save's checks without the save: those made before writing, then the new
    // content made in memory, read back and checked as a save checks its new file.
    // Throws what Save would throw, except failures only the disk can give (making
    // the new file beside the original, the flush and the rename). Neither the file
    // nor its folder is touched.
    void CheckSave();

protected:
    explicit WorkbookFile(std::string path);

    // Document components as Excel names them for a workbook without a project:
    // code names where the file has them, otherwise ThisWorkbook, Sheet1, Chart1, …
    struct SheetForCode {
        std::string codeName;  // "" when the file has none
        bool isChart = false;
        bool takesCodeName = true;
    };
    // Fills documents_ and sheetCodeNames_ (one per sheet, "" for sheets without a module).
    void NameDocuments(const std::string& workbookCodeName, const std::vector<SheetForCode>& sheets);

    // Writes the workbook with its changes; the model stays as it was. notes_ says
    // what the write changed beyond what was asked.
    virtual void WriteChanges(std::FILE* file) = 0;
    // A workbook of the same kind read from its new content: the new file as the
    // disk holds it, or the bytes a save that only checks wrote in memory.
    virtual std::unique_ptr<WorkbookFile> ReadSaved(const cfb::FileBytes& content) const = 0;
    // Throws when a stream or entry outside what the last write was to change is
    // missing from the saved workbook, differs, or was added.
    virtual void CheckUnchangedParts(const WorkbookFile& saved) const = 0;
    // Takes over the container of the saved workbook after a save.
    virtual void TakeOver(WorkbookFile& saved) = 0;
    // The checks a save makes before writing anything, beyond locks and permissions.
    virtual void CheckCanHoldProject() const {}
    // The extension of the macro-enabled form a workbook of this format is saved as
    // (".xlsm"), or "" when it can hold macros already or has no such form.
    virtual std::string MacroEnabledCopyExtension() const { return ""; }

    // Where saves go while the workbook is saved as a macro-enabled copy; WriteChanges
    // then writes the copy's format.
    struct MacroEnabledCopy {
        std::string path;  // as the user sees it
        std::string name;  // in the original's folder
    };
    std::optional<MacroEnabledCopy> copy_;

    std::string path_;
    std::shared_ptr<OriginalFile> original_;
    std::optional<std::string> lockFile_;
    std::optional<vba::VbaProject> project_;
    // A workbook without a project: its document components, and the project made
    // for it when a module is added (written by the next save).
    std::vector<vba::Module> documents_;
    std::unordered_map<std::string, std::size_t> documentByName_;  // by text::VbaNameKey, the first of each
    std::string workbookCodeName_;
    std::vector<std::string> sheetCodeNames_;
    std::vector<bool> chartSheets_;  // one per sheet: whether it is a chart sheet
    std::optional<cfb::Entry> newStorage_;
    bool changed_ = false;
    std::uint64_t revision_ = 0;
    std::vector<std::string> notes_;

private:
    friend std::unique_ptr<WorkbookFile> OpenWorkbookFile(const std::string& path, FileAccess access);
    void CheckMayWrite() const;
    // Held open by the program whose lock file is beside it; consequence: what that
    // stops, a clause.
    Failure HeldByLockFile(const std::string& consequence) const;
    // Calls into with a writer of the changed workbook, for the stream it chooses.
    void WriteNewContent(const std::function<void(const std::function<void(std::FILE*)>&)>& into);
    // The workbook the new content holds, once checked against what was meant.
    std::unique_ptr<WorkbookFile> CheckNewContent(const cfb::FileBytes& content) const;
    void CheckSavedModules(const WorkbookFile& saved) const;
    bool HoldsCodeMeant(const WorkbookFile& saved, std::size_t index) const;
    void CheckNotLocked() const;
    void EnsureProject();
    void FitNewProjectCodePage();
    std::vector<vba::DocumentModule> NewProjectSheets() const;
};

}  // namespace tolvarin::excelfile
