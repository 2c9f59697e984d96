/*
 * Implements a workbook's component view, its edits and its two-phase save. Until a VBA project
 * exists, the accessors answer from documents_ as NameDocuments named them; the first edit builds
 * a project through EnsureProject, and from then on calls go to project_. PrepareSave checks
 * permissions, writes the changed content into a NewFile, reads it back through ReadSaved,
 * compares modules and untouched parts, and starts the flush. Save, or a caller using
 * ReplaceTogether, then puts the file in place, and Saved adopts the read-back workbook as the new
 * state. CheckSave runs the same writing and checks against memory instead of the disk.
 */
#include "platform/excelfile/WorkbookFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_set>

#include "platform/excelfile/text/Utf8Path.h"

#include "platform/excelfile/ExcelContract.h"
#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/MemoryFile.h"
#include "platform/excelfile/OriginalFile.h"
#include "platform/excelfile/SafeSave.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile {

PendingSave::PendingSave() = default;
PendingSave::~PendingSave() = default;

WorkbookFile::WorkbookFile(std::string path) : path_(std::move(path)) {}
WorkbookFile::~WorkbookFile() = default;

// Names are reserved by their text::VbaNameKey, so two names with the same key clash.
void WorkbookFile::NameDocuments(const std::string& workbookCodeName, const std::vector<SheetForCode>& sheets) {
    std::unordered_set<std::string> taken;
    const auto take = [&](const std::string& name) { return taken.insert(text::VbaNameKey(name)).second; };
    workbookCodeName_ = workbookCodeName.empty() ? "ThisWorkbook" : workbookCodeName;
    // The workbook's code name and every code name the file already gives are reserved before any
    // default is made, so a generated SheetN or ChartN never repeats one of them.
    take(workbookCodeName_);
    for (const auto& sheet : sheets)
        if (sheet.takesCodeName && !sheet.codeName.empty()) take(sheet.codeName);
    int nextSheet = 1, nextChart = 1;
    documents_.clear();
    documents_.push_back({workbookCodeName_, vba::ModuleType::Document, "", false, ""});
    sheetCodeNames_.clear();
    chartSheets_.clear();
    for (const auto& sheet : sheets) {
        std::string name;
        if (sheet.takesCodeName) {
            name = sheet.codeName;
            if (name.empty()) {
                // Worksheets and charts count separately, and taken names are skipped: with Sheet1
                // already a code name, the first unnamed worksheet becomes Sheet2.
                do {
                    name = sheet.isChart ? "Chart" + std::to_string(nextChart++) : "Sheet" + std::to_string(nextSheet++);
                } while (!take(name));
            }
            documents_.push_back({name, vba::ModuleType::Document, "", false, ""});
        }
        // One entry per sheet, so sheetCodeNames_ and chartSheets_ stay indexed by sheet; a sheet
        // that takes no code name gets "" and no document module.
        sheetCodeNames_.push_back(name);
        chartSheets_.push_back(sheet.isChart);
    }
    documentByName_.clear();
    // emplace keeps the first index for each key, so Find returns the earliest of any duplicate
    // names.
    for (std::size_t i = 0; i < documents_.size(); ++i) documentByName_.emplace(text::VbaNameKey(documents_[i].name), i);
}

void WorkbookFile::CheckNotLocked() const {
    if (project_ && project_->IsLocked())
        throw Failure(FailureKind::ProjectLocked, path_, {});
}

// Every accessor first refuses a locked project, then answers from project_ when there is one and
// from documents_ otherwise.
const std::vector<vba::Module>& WorkbookFile::Components() const {
    CheckNotLocked();
    return project_ ? project_->Modules() : documents_;
}

std::size_t WorkbookFile::ComponentCount() const {
    CheckNotLocked();
    return project_ ? project_->ModuleCount() : documents_.size();
}

const std::string& WorkbookFile::ComponentName(std::size_t index) const {
    CheckNotLocked();
    return project_ ? project_->ModuleName(index) : documents_.at(index).name;
}

vba::ModuleType WorkbookFile::ComponentType(std::size_t index) const {
    CheckNotLocked();
    return project_ ? project_->TypeOf(index) : documents_.at(index).type;
}

std::string WorkbookFile::Code(std::size_t index) const {
    CheckNotLocked();
    return project_ ? project_->Code(index) : documents_.at(index).code;
}

std::size_t WorkbookFile::Find(const std::string& name) const {
    CheckNotLocked();
    if (project_) return project_->FindModule(name);
    const auto found = documentByName_.find(text::VbaNameKey(name));
    // npos when no document has that key.
    return found == documentByName_.end() ? std::string::npos : found->second;
}

std::vector<vba::DocumentModule> WorkbookFile::NewProjectSheets() const {
    std::vector<vba::DocumentModule> sheets;
    for (std::size_t i = 0; i < sheetCodeNames_.size(); ++i) {
        // Only sheets with a code name become document modules of a new project, just as only they
        // have entries in documents_.
        if (sheetCodeNames_[i].empty()) continue;
        sheets.push_back({sheetCodeNames_[i], chartSheets_[i] ? vba::DocumentModule::Chart : vba::DocumentModule::Worksheet});
    }
    return sheets;
}

void WorkbookFile::EnsureProject() {
    if (project_) return;
    try {
        // A new project starts in code page 1252, and FitNewProjectCodePage may rebuild it in
        // another before a write; newStorage_ keeps the container the project was read from.
        newStorage_ = vba::VbaProject::CreateStorage(workbookCodeName_, NewProjectSheets(), 1252);
        project_ = vba::VbaProject::Read(*newStorage_);
    } catch (const Failure& failure) {
        // project_ is still empty here, so nothing half-made is kept and the next edit tries
        // again.
        newStorage_.reset();
        throw failure.About(path_);
    }
}

std::size_t WorkbookFile::AddStandardModule() {
    CheckNotLocked();
    EnsureProject();
    const std::size_t index = project_->AddStandardModule();
    // Both the flag and the revision move, so Save writes and views refresh.
    changed_ = true;
    ++revision_;
    return index;
}

void WorkbookFile::SetCode(std::size_t index, std::string code) {
    CheckNotLocked();
    // Before a project exists the index points into documents_, so the name is taken first and
    // looked up again once EnsureProject has built the project.
    if (!project_) {
        const std::string name = documents_.at(index).name;
        EnsureProject();
        index = Find(name);
    }
    project_->SetCode(index, std::move(code));
    changed_ = true;
    ++revision_;
}

void WorkbookFile::KeepAttributesOf(std::size_t index, std::string exportedSource) {
    CheckNotLocked();
    if (!project_) {
        // Without a project the index is only range-checked; nothing changes, so neither changed_
        // nor the revision moves.
        documents_.at(index);  // the range check: a document module keeps its own
        return;
    }
    // A false return means nothing was kept, so the workbook is not marked changed.
    if (!project_->KeepAttributesOf(index, std::move(exportedSource))) return;
    changed_ = true;
    ++revision_;
}

// A project made here is Windows-1252 unless its names or code need another of
// the Windows code pages; then the first that holds them all is taken, so the
// text is kept rather than refused.
void WorkbookFile::FitNewProjectCodePage() {
    const auto& modules = project_->Modules();
    // A code page fits when every module's name and code encode in it; a Failure from
    // EncodeCodePage means it does not.
    auto fits = [&](int codePage) {
        try {
            for (const auto& module : modules) {
                vba::EncodeCodePage(module.name, codePage);
                vba::EncodeCodePage(module.code, codePage);
            }
            return true;
        } catch (const Failure&) {
            return false;
        }
    };
    // The current code page is tried first, so a project that already fits is left as it is.
    if (fits(project_->CodePage())) return;
    // When no listed code page fits, the loop ends and the project keeps the code page it has.
    for (int codePage : {1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950}) {
        if (!fits(codePage)) continue;
        // The modules are copied apart from project_, which is replaced below.
        const std::vector<vba::Module> made = modules;
        cfb::Entry storage = vba::VbaProject::CreateStorage(workbookCodeName_, NewProjectSheets(), codePage);
        vba::VbaProject project = vba::VbaProject::Read(storage);
        // Modules beyond those the rebuilt project starts with are added as standard modules, and
        // code is copied index by index.
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (i >= project.ModuleCount()) project.AddStandardModule();
            project.SetCode(i, made[i].code);
        }
        newStorage_ = std::move(storage);
        project_ = std::move(project);
        // The revision moves so that views refresh after the rebuild.
        ++revision_;
        return;
    }
}

void WorkbookFile::Save() {
    // Null means nothing changed, and the file is not touched.
    std::unique_ptr<PendingSave> pending = PrepareSave();
    if (!pending) return;
    std::vector<Replacement> replacing{{pending->file.get(), pending->original.get(), std::nullopt, false}};
    // ReplaceTogether reports a failure in the entry instead of throwing; it is thrown here, and
    // the original is then as it was.
    ReplaceTogether(replacing);
    if (replacing[0].failure) throw *replacing[0].failure;
    // Saved runs only after the rename, so the workbook adopts the new content only once that
    // content is the file.
    Saved(*pending);
    // Added after Saved, which set notes_ from the pending save, so the note is not overwritten.
    if (!replacing[0].folderFlushed) notes_.push_back(kFolderNotFlushedNote);
}

std::string WorkbookFile::SaveAsMacroEnabledCopy() {
    // Once set, later calls return the same path.
    if (copy_) return copy_->path;
    const std::string extension = MacroEnabledCopyExtension();
    if (extension.empty())
        throw Failure(FailureKind::Unsupported, path_,
                      "is no workbook without macros that could be saved as a macro-enabled copy; it was left as "
                      "it was");
    if (!original_) throw SaveFailure(FailureKind::Internal, path_, "it was not opened from a file");
    const std::filesystem::path name = text::PathFromUtf8(original_->Name());
    MacroEnabledCopy copy;
    // The copy keeps the original's stem with the new extension: book.xls becomes book.xlsm when
    // the extension is .xlsm.
    copy.name = text::Utf8FromPath(name.stem()) + extension;
    // Beside the file the user named; where that name is a link, beside the file it leads to.
    std::filesystem::path shown = text::PathFromUtf8(path_);
    // When the file name the user gave differs from the original's name, the user's path leads
    // through a link, so the copy's folder is taken from the resolved path.
    if (shown.filename() != name) shown = text::PathFromUtf8(original_->ResolvedPath());
    copy.path = text::Utf8FromPath(shown.replace_filename(text::PathFromUtf8(copy.name)));
    copy_ = std::move(copy);
    return copy_->path;
}

Failure WorkbookFile::HeldByLockFile(const std::string& consequence) const {
    return Failure(FailureKind::InUse, path_,
                   "is open in another program (its lock file \"" + *lockFile_ + "\" is beside it), so " + consequence +
                       ". Close it there, or remove the lock file if no program has it open, and try again");
}

void WorkbookFile::CheckMayWrite() const {
    if (copy_) {
        if (lockFile_) throw HeldByLockFile("no copy of it is saved");
        if (!original_) throw SaveFailure(FailureKind::Internal, path_, "it was not opened from a file");
        // HeldElsewhere gives the reason as text when the original is held elsewhere, and that
        // text becomes the failure's detail.
        if (original_->HeldElsewhere()) throw SaveFailure(FailureKind::InUse, path_, *original_->HeldElsewhere());
        CheckMayMakeCopy(*original_, copy_->path, copy_->name);
        return;
    }
    if (lockFile_) throw HeldByLockFile("it was opened read-only and cannot be saved");
    if (!original_) throw SaveFailure(FailureKind::Internal, path_, "it was not opened from a file");
    // With nothing to write, a file the user may not save is still said to be so.
    CheckMaySave(*original_);
}

void WorkbookFile::WriteNewContent(const std::function<void(const std::function<void(std::FILE*)>&)>& into) {
    try {
        // Only a project made here has newStorage_; its code page is fitted before every write,
        // for Save and CheckSave alike.
        if (newStorage_) FitNewProjectCodePage();
        into([&](std::FILE* file) { WriteChanges(file); });
    } catch (const Failure& failure) {
        // Any Failure is rethrown naming this workbook's path.
        throw failure.About(path_);
    }
}

// Nothing replaces the original until our own reader has found in the new content
// exactly what was meant to be there.
std::unique_ptr<WorkbookFile> WorkbookFile::CheckNewContent(const cfb::FileBytes& content) const {
    std::unique_ptr<WorkbookFile> saved;
    try {
        // Any failure to read the new content back becomes an Internal save failure that carries
        // the reader's message.
        saved = ReadSaved(content);
    } catch (const Failure& failure) {
        throw SaveFailure(FailureKind::Internal, path_, std::string("the new file, read back, could not be read: ") + failure.what());
    }
    CheckSavedModules(*saved);
    try {
        CheckUnchangedParts(*saved);
    } catch (const OriginalFault& fault) {
        throw SaveFailure(fault.Kind(), path_, fault.Detail());
    } catch (const Failure& failure) {
        throw SaveFailure(FailureKind::Internal, path_, std::string("the new file, read back, differs from the original: ") + failure.what());
    }
    return saved;
}

std::unique_ptr<PendingSave> WorkbookFile::PrepareSave() {
    CheckMayWrite();
    // Nothing is made on disk until the permissions and the project's fitness have been checked.
    if (!changed_) return nullptr;
    CheckCanHoldProject();
    auto pending = std::make_unique<PendingSave>();
    pending->path = path_;
    pending->original = original_;
    pending->file = copy_ ? std::make_unique<NewFile>(*original_, copy_->path, copy_->name)
                          : std::make_unique<NewFile>(*original_);
    // Cleared so that the write records only this save's notes, which the pending save carries on
    // to Saved.
    notes_.clear();
    WriteNewContent([&](const std::function<void(std::FILE*)>& write) { pending->file->Write(write); });
    pending->notes = notes_;
    // The read-back uses the new file's descriptor and the size the disk reports, so the check
    // reads what was actually written.
    pending->saved = CheckNewContent(cfb::FileBytes(pending->file->Descriptor(), pending->file->Size()));
    // The flush starts only after the check passes; ReplaceTogether waits for it to finish.
    pending->file->StartFlush();
    return pending;
}

void WorkbookFile::CheckSave() {
    CheckMayWrite();
    if (!changed_) return;
    CheckCanHoldProject();
    // The notes of the last real save stay what they were.
    const std::vector<std::string> notes = notes_;
    // The content is written into memory, so neither the file nor its folder is touched.
    MemoryFile memory(path_);
    try {
        WriteNewContent([&](const std::function<void(std::FILE*)>& write) { memory.Write(write); });
    } catch (...) {
        // The write may add notes; the earlier notes are restored whether it throws or not.
        notes_ = notes;
        throw;
    }
    notes_ = notes;
    CheckNewContent(memory.Content());
}

void WorkbookFile::CheckSavedModules(const WorkbookFile& saved) const {
    // A save writes only after an edit, and every edit leaves a project, so a new file without a
    // readable, unlocked project is wrong.
    if (!saved.project_ || saved.project_->IsLocked())
        throw SaveFailure(FailureKind::Internal, path_, "the new file, read back, holds no readable VBA project");
    const std::size_t wanted = ComponentCount();
    const std::size_t found = saved.ComponentCount();
    if (found != wanted)
        throw SaveFailure(FailureKind::Internal, path_, "the new file, read back, holds " + std::to_string(found) +
                                     " components instead of " + std::to_string(wanted));
    // Names, types and code are compared in index order, so a component that moved fails just as a
    // wrong one does.
    for (std::size_t i = 0; i < wanted; ++i) {
        if (saved.ComponentName(i) != ComponentName(i) || saved.ComponentType(i) != ComponentType(i))
            throw SaveFailure(FailureKind::Internal, path_, "the new file, read back, has component \"" + saved.ComponentName(i) +
                                         "\" where \"" + ComponentName(i) + "\" belongs");
        if (!HoldsCodeMeant(saved, i))
            throw SaveFailure(FailureKind::Internal, path_, "the new file, read back, does not hold the code of \"" + ComponentName(i) +
                                         "\" as it should be");
    }
}

// Module by module, so that the check holds no more than one module's text at a
// time. A source the save wrote must be, byte for byte and with nothing dropped,
// what it meant to store: what every other reader of the file finds there. One it
// left alone must be there compressed byte for byte as read, which reads as the
// same code.
bool WorkbookFile::HoldsCodeMeant(const WorkbookFile& saved, std::size_t index) const {
    // Without a project of its own the workbook wrote no module: its document
    // modules' code, empty, is what the new file must show.
    if (!project_) return saved.Code(index) == Code(index);
    // A module the save rewrote is compared with the source bytes it meant to store; one it left
    // alone must still hold its compressed bytes exactly as read.
    if (project_->WritesSource(index)) return saved.project_->SourceReadsAs(index, project_->StoredSourceBytes(index));
    return project_->HoldsSourceAsRead(index, *saved.project_, index);
}

void WorkbookFile::Saved(PendingSave& save) {
    WorkbookFile& saved = *save.saved;
    // TakeOver takes the saved container first, then the model's parts are moved in, so the
    // workbook matches the new file rather than its in-memory edits.
    TakeOver(saved);
    project_ = std::move(saved.project_);
    documents_ = std::move(saved.documents_);
    documentByName_ = std::move(saved.documentByName_);
    workbookCodeName_ = std::move(saved.workbookCodeName_);
    sheetCodeNames_ = std::move(saved.sheetCodeNames_);
    // The made project now lives in the file, so its separate storage is dropped.
    newStorage_.reset();
    if (copy_) {
        // Excel's "Save As": the workbook is now the copy; the original is let go of.
        path_ = copy_->path;
        copy_.reset();
        original_.reset();
        lockFile_.reset();
    }
    notes_ = save.notes;
    // Cleared so that a second Save without edits returns at once; the revision moves so views
    // refresh.
    changed_ = false;
    ++revision_;
    // The read-back workbook, emptied by the moves above, is released.
    save.saved.reset();
}

}  // namespace tolvarin::excelfile
