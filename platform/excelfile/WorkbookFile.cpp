#include "platform/excelfile/WorkbookFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/excelfile/ExcelContract.h"
#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/OriginalFile.h"
#include "platform/excelfile/SafeSave.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile {

namespace {

bool SameName(const std::string& a, const std::string& b) { return text::SameVbaName(a, b); }

// A file in memory alone, for a check of a save that must leave the workbook's
// folder as it is: the new content goes there and is read back from there, as a
// save's new file is. It is as large as the workbook.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& path) : path_(path) {
        const int descriptor = ::memfd_create("tolvarin-check", MFD_CLOEXEC);
        file_ = descriptor >= 0 ? ::fdopen(descriptor, "w+b") : nullptr;
        if (!file_) {
            const int error = errno;
            if (descriptor >= 0) ::close(descriptor);
            throw SaveFailure(path_, std::string("no room to check it in memory (") + std::strerror(error) + ")");
        }
    }
    ~MemoryFile() { std::fclose(file_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Write(const std::function<void(std::FILE*)>& write) {
        write(file_);
        if (std::fflush(file_) != 0 || std::ferror(file_))
            throw SaveFailure(path_, std::string("the new content could not be made (") + std::strerror(errno) + ")");
    }

    // Valid while this object lives.
    cfb::FileBytes Content() const {
        struct stat info {};
        if (::fstat(::fileno(file_), &info) != 0) throw SaveFailure(path_, std::strerror(errno));
        return cfb::FileBytes(::fileno(file_), static_cast<std::uint64_t>(info.st_size));
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace

PendingSave::PendingSave() = default;
PendingSave::~PendingSave() = default;

WorkbookFile::WorkbookFile(std::string path) : path_(std::move(path)) {}
WorkbookFile::~WorkbookFile() = default;

void WorkbookFile::NameDocuments(const std::string& workbookCodeName, const std::vector<SheetForCode>& sheets) {
    std::vector<std::string> taken;
    auto isTaken = [&](const std::string& name) {
        return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return SameName(t, name); });
    };
    workbookCodeName_ = workbookCodeName.empty() ? "ThisWorkbook" : workbookCodeName;
    taken.push_back(workbookCodeName_);
    for (const auto& sheet : sheets)
        if (sheet.takesCodeName && !sheet.codeName.empty()) taken.push_back(sheet.codeName);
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
                do {
                    name = sheet.isChart ? "Chart" + std::to_string(nextChart++) : "Sheet" + std::to_string(nextSheet++);
                } while (isTaken(name));
                taken.push_back(name);
            }
            documents_.push_back({name, vba::ModuleType::Document, "", false, ""});
        }
        sheetCodeNames_.push_back(name);
        chartSheets_.push_back(sheet.isChart);
    }
}

const std::vector<vba::Module>& WorkbookFile::Components() const {
    if (!project_) return documents_;
    if (project_->IsLocked())
        throw Failure(errors::kProjectLocked,
                      "The VBA project of \"" + path_ + "\" is locked with a password, so its components and code "
                      "cannot be read or changed. Unlock it in Excel's editor first.");
    return project_->Modules();
}

std::vector<vba::Module>& WorkbookFile::MutableComponents() {
    Components();  // the lock check
    return project_ ? project_->Modules() : documents_;
}

std::size_t WorkbookFile::Find(const std::string& name) const {
    const auto& components = Components();
    for (std::size_t i = 0; i < components.size(); ++i)
        if (SameName(components[i].name, name)) return i;
    return std::string::npos;
}

std::vector<vba::DocumentModule> WorkbookFile::NewProjectSheets() const {
    std::vector<vba::DocumentModule> sheets;
    for (std::size_t i = 0; i < sheetCodeNames_.size(); ++i) {
        if (sheetCodeNames_[i].empty()) continue;
        sheets.push_back({sheetCodeNames_[i], chartSheets_[i] ? vba::DocumentModule::Chart : vba::DocumentModule::Worksheet});
    }
    return sheets;
}

void WorkbookFile::EnsureProject() {
    if (project_) return;
    try {
        newStorage_ = vba::VbaProject::CreateStorage(workbookCodeName_, NewProjectSheets(), 1252);
        project_ = vba::VbaProject::Read(*newStorage_);
    } catch (const Failure& failure) {
        newStorage_.reset();
        throw AboutFile(path_, failure);
    }
}

std::size_t WorkbookFile::AddStandardModule() {
    Components();  // the lock check
    EnsureProject();
    const std::size_t index = project_->AddStandardModule();
    changed_ = true;
    ++revision_;
    return index;
}

void WorkbookFile::SetCode(std::size_t index, std::string code) {
    if (!project_) {
        const std::string name = MutableComponents().at(index).name;
        EnsureProject();
        index = Find(name);
    }
    auto& components = MutableComponents();
    components.at(index).code = std::move(code);
    changed_ = true;
    ++revision_;
}

void WorkbookFile::KeepAttributesOf(std::size_t index, std::string exportedSource) {
    vba::Module& module = MutableComponents().at(index);
    if (!module.added) return;
    module.attributeSource = std::move(exportedSource);
    changed_ = true;
    ++revision_;
}

// A project made here is Windows-1252 unless its names or code need another of
// the Windows code pages; then the first that holds them all is taken, so the
// text is kept rather than refused.
void WorkbookFile::FitNewProjectCodePage() {
    const auto& modules = project_->Modules();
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
    if (fits(project_->CodePage())) return;
    for (int codePage : {1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950}) {
        if (!fits(codePage)) continue;
        const std::vector<vba::Module> made = modules;
        cfb::Entry storage = vba::VbaProject::CreateStorage(workbookCodeName_, NewProjectSheets(), codePage);
        vba::VbaProject project = vba::VbaProject::Read(storage);
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (i >= project.Modules().size()) project.AddStandardModule();
            project.Modules()[i].code = made[i].code;
        }
        newStorage_ = std::move(storage);
        project_ = std::move(project);
        ++revision_;
        return;
    }
}

void WorkbookFile::Save() {
    std::unique_ptr<PendingSave> pending = PrepareSave();
    if (!pending) return;
    std::vector<Replacement> replacing{{pending->file.get(), pending->original.get(), std::nullopt, false}};
    ReplaceTogether(replacing);
    if (replacing[0].failure) throw *replacing[0].failure;
    Saved(*pending);
    if (!replacing[0].folderFlushed) notes_.push_back(kFolderNotFlushedNote);
}

std::string WorkbookFile::SaveAsMacroEnabledCopy() {
    if (copy_) return copy_->path;
    const std::string extension = MacroEnabledCopyExtension();
    if (extension.empty())
        throw Failure(errors::kEngineFailure, "\"" + path_ + "\" is no workbook without macros that could be saved "
                                              "as a macro-enabled copy; it was left as it was.");
    if (!original_) throw SaveFailure(path_, "it was not opened from a file");
    const std::filesystem::path name(original_->Name());
    MacroEnabledCopy copy;
    copy.name = name.stem().string() + extension;
    // Beside the file the user named; where that name is a link, beside the file it leads to.
    std::filesystem::path shown(path_);
    if (shown.filename() != name) shown = original_->ResolvedPath();
    copy.path = shown.replace_filename(copy.name).string();
    copy_ = std::move(copy);
    return copy_->path;
}

void WorkbookFile::CheckMayWrite() const {
    if (copy_) {
        if (lockFile_) throw Failure(errors::kEngineFailure, "\"" + path_ + "\" is open in another program (its lock file \"" +
                                                                 *lockFile_ + "\" is beside it), so no copy of it is saved. "
                                                                 "Close it there, or remove the lock file if no program has "
                                                                 "it open, and try again.");
        if (!original_) throw SaveFailure(path_, "it was not opened from a file");
        if (original_->HeldElsewhere()) throw SaveFailure(path_, *original_->HeldElsewhere());
        CheckMayMakeCopy(*original_, copy_->path, copy_->name);
        return;
    }
    if (lockFile_)
        throw Failure(errors::kEngineFailure,
                      "\"" + path_ + "\" is open in another program (its lock file \"" + *lockFile_ +
                          "\" is beside it), so it was opened read-only and cannot be saved. Close it there, "
                          "or remove the lock file if no program has it open, and try again.");
    if (!original_) throw SaveFailure(path_, "it was not opened from a file");
    // With nothing to write, a file the user may not save is still said to be so.
    CheckMaySave(*original_);
}

void WorkbookFile::WriteNewContent(const std::function<void(const std::function<void(std::FILE*)>&)>& into) {
    try {
        if (newStorage_) FitNewProjectCodePage();
        into([&](std::FILE* file) { WriteChanges(file); });
    } catch (const Failure& failure) {
        throw AboutFile(path_, failure);
    }
}

// Nothing replaces the original until our own reader has found in the new content
// exactly what was meant to be there.
std::unique_ptr<WorkbookFile> WorkbookFile::CheckNewContent(const cfb::FileBytes& content) const {
    std::unique_ptr<WorkbookFile> saved;
    try {
        saved = ReadSaved(content);
    } catch (const Failure& failure) {
        throw SaveFailure(path_, std::string("the new file, read back, could not be read: ") + failure.what());
    }
    CheckSavedModules(*saved);
    try {
        CheckUnchangedParts(*saved);
    } catch (const OriginalFault& fault) {
        throw SaveFailure(path_, fault.what());
    } catch (const Failure& failure) {
        throw SaveFailure(path_, std::string("the new file, read back, differs from the original: ") + failure.what());
    }
    return saved;
}

std::unique_ptr<PendingSave> WorkbookFile::PrepareSave() {
    CheckMayWrite();
    if (!changed_) return nullptr;
    CheckCanHoldProject();
    auto pending = std::make_unique<PendingSave>();
    pending->path = path_;
    pending->original = original_;
    pending->file = copy_ ? std::make_unique<NewFile>(*original_, copy_->path, copy_->name)
                          : std::make_unique<NewFile>(*original_);
    notes_.clear();
    WriteNewContent([&](const std::function<void(std::FILE*)>& write) { pending->file->Write(write); });
    pending->notes = notes_;
    pending->saved = CheckNewContent(cfb::FileBytes(pending->file->Descriptor(), pending->file->Size()));
    pending->file->StartFlush();
    return pending;
}

void WorkbookFile::CheckSave() {
    CheckMayWrite();
    if (!changed_) return;
    CheckCanHoldProject();
    // The notes of the last real save stay what they were.
    const std::vector<std::string> notes = notes_;
    MemoryFile memory(path_);
    try {
        WriteNewContent([&](const std::function<void(std::FILE*)>& write) { memory.Write(write); });
    } catch (...) {
        notes_ = notes;
        throw;
    }
    notes_ = notes;
    CheckNewContent(memory.Content());
}

void WorkbookFile::CheckSavedModules(const WorkbookFile& saved) const {
    if (!saved.project_ || saved.project_->IsLocked())
        throw SaveFailure(path_, "the new file, read back, holds no readable VBA project");
    const auto& wanted = Components();
    const auto& found = saved.Components();
    if (found.size() != wanted.size())
        throw SaveFailure(path_, "the new file, read back, holds " + std::to_string(found.size()) +
                                     " components instead of " + std::to_string(wanted.size()));
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (found[i].name != wanted[i].name || found[i].type != wanted[i].type)
            throw SaveFailure(path_, "the new file, read back, has component \"" + found[i].name +
                                         "\" where \"" + wanted[i].name + "\" belongs");
        // A source we wrote must be, byte for byte and with nothing dropped, what
        // we meant to store: what every other reader of the file finds there.
        const bool same = project_ && project_->WritesSource(i)
                              ? saved.project_->SourceReadsAs(i, project_->StoredSourceBytes(i))
                              : found[i].code == wanted[i].code;
        if (!same)
            throw SaveFailure(path_, "the new file, read back, does not hold the code of \"" + wanted[i].name +
                                         "\" as it should be");
    }
}

void WorkbookFile::Saved(PendingSave& save) {
    WorkbookFile& saved = *save.saved;
    TakeOver(saved);
    project_ = std::move(saved.project_);
    documents_ = std::move(saved.documents_);
    workbookCodeName_ = std::move(saved.workbookCodeName_);
    sheetCodeNames_ = std::move(saved.sheetCodeNames_);
    newStorage_.reset();
    if (copy_) {
        // Excel's "Save As": the workbook is now the copy; the original is let go of.
        path_ = copy_->path;
        copy_.reset();
        original_.reset();
        lockFile_.reset();
    }
    notes_ = save.notes;
    changed_ = false;
    ++revision_;
    save.saved.reset();
}

}  // namespace tolvarin::excelfile
