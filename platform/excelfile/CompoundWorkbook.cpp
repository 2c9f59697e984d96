// Workbooks in a compound file: .xls, .xlt, .xla (BIFF8). The VBA project lives in
// the _VBA_PROJECT_CUR storage; the Workbook stream's ObProj and CodeName records
// tie it to the workbook.
#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_set>

#include "platform/excelfile/ExcelContract.h"
#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/OriginalFile.h"
#include "platform/excelfile/SafeSave.h"
#include "platform/excelfile/WorkbookFormats.h"
#include "platform/excelfile/biff/WorkbookStream.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/text/Ascii.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile {

namespace {

const char* const kProjectStorage = "_VBA_PROJECT_CUR";

bool IsSignatureStream(const cfb::Entry& entry) {
    return !entry.isStorage && entry.name.rfind("\x05" "DigitalSignature", 0) == 0;
}

bool SameEntryName(const std::string& a, const std::string& b) { return text::SameCompoundFileName(a, b); }

// Top-level entries for which mayDiffer holds are left out on both sides.
template <class MayDiffer>
void CompareStorages(const cfb::Entry& original, const cfb::Entry& saved, const std::string& where,
                     const MayDiffer& mayDiffer) {
    const bool top = where.empty();
    const cfb::EntryIndex savedEntries(saved), originalEntries(original);
    for (const cfb::Entry& entry : original.children) {
        if (top && mayDiffer(entry)) continue;
        // The entry's path, made only for a message or a storage's entries.
        const auto name = [&] { return where + "/" + entry.name; };
        const std::size_t at = savedEntries.Find(entry.name);
        const cfb::Entry* found = at == std::string::npos ? nullptr : &saved.children[at];
        if (!found || found->isStorage != entry.isStorage) throw Failure(FailureKind::Internal, {}, name() + " is missing");
        if (entry.isStorage) {
            if (found->clsid != entry.clsid) throw Failure(FailureKind::Internal, {}, name() + " has another class id");
            CompareStorages(entry, *found, name(), mayDiffer);
        } else if (found->data != entry.data) {
            throw Failure(FailureKind::Internal, {}, name() + " changed");
        }
    }
    for (const cfb::Entry& entry : saved.children) {
        if (top && mayDiffer(entry)) continue;
        if (originalEntries.Find(entry.name) == std::string::npos)
            throw Failure(FailureKind::Internal, {}, where + "/" + entry.name + " was added");
    }
}

class CompoundWorkbook : public WorkbookFile {
public:
    CompoundWorkbook(const std::string& path, const cfb::FileBytes& file) : WorkbookFile(path) { Read(file); }
    CompoundWorkbook(const std::string& path, std::vector<std::uint8_t> whole)
        : WorkbookFile(path), opened_(std::move(whole)) {
        Read(cfb::FileBytes(opened_));
    }

private:
    void Read(const cfb::FileBytes& file) {
        const std::string& path = path_;
        root_ = cfb::ReadCompoundFile(file, path);
        if (root_.Find("EncryptedPackage") || root_.Find("EncryptionInfo"))
            throw OpenFailure(FailureKind::Unsupported, path, "the workbook is encrypted (protected with a password to open)");
        const cfb::Entry* workbook = root_.Find("Workbook");
        if (!workbook || workbook->isStorage) {
            if (root_.Find("Book"))
                throw OpenFailure(FailureKind::Unsupported, path, "it is an Excel 5.0/95 workbook, an older format the engine does not handle; "
                                        "save it as a newer Excel workbook first");
            throw OpenFailure(FailureKind::NotAWorkbook, path, "it is not an Excel workbook (the compound file holds no Workbook stream)");
        }
        try {
            info_ = biff::ReadWorkbookGlobals(workbook->data);
        } catch (const Failure& failure) {
            throw failure.About(path);
        }
        if (const cfb::Entry* storage = root_.Find(kProjectStorage); storage && storage->isStorage) {
            try {
                project_ = vba::VbaProject::Read(*storage);
            } catch (const Failure& failure) {
                throw failure.About(path);
            }
        } else {
            std::vector<SheetForCode> sheets;
            for (const auto& sheet : info_.sheets)
                sheets.push_back({sheet.codeName, sheet.sheetType == 2, biff::TakesCodeName(sheet)});
            NameDocuments(info_.codeName, sheets);
        }
    }

    void WriteChanges(std::FILE* file) override {
        // The project storage and the Workbook stream are changed on copies and swapped
        // into the tree only for the write, so the model stays as it was.
        const bool creating = newStorage_.has_value();
        cfb::Entry project = creating ? *newStorage_ : *root_.Find(kProjectStorage);
        project.name = kProjectStorage;
        const bool wasSigned = project_->IsSigned() ||
                               std::any_of(root_.children.begin(), root_.children.end(), IsSignatureStream);
        project_->WriteInto(project);
        std::vector<std::uint8_t> workbookStream;
        cfb::Entry* workbook = root_.Find("Workbook");
        // A project Excel saved without an ObProj record (one holding only empty document
        // modules) is ignored on opening; once it holds a module the record must be there,
        // and an ObNoMacros record must not.
        const bool holdsMacros = project_->HoldsMacros();
        const bool link = creating || !info_.hasObProj || (info_.hasObNoMacros && holdsMacros);
        if (creating) {
            workbookStream = biff::LinkVbaProject(workbook->data, workbookCodeName_, sheetCodeNames_, holdsMacros);
        } else if (link) {
            std::vector<std::string> sheetNames;
            for (const auto& sheet : info_.sheets) sheetNames.push_back(sheet.codeName);
            workbookStream = biff::LinkVbaProject(workbook->data, ExistingWorkbookModule(), sheetNames, holdsMacros);
        }
        written_ = {link, wasSigned};

        Undo undo = StripForWrite(project, workbookStream, creating, link);
        try {
            // The file as it was opened, changed where the tree now differs from it.
            if (!original_) throw Failure(FailureKind::Internal, path_, "was not opened from a file");
            const cfb::FileBytes onDisk = opened_.empty() ? cfb::FileBytes(original_->Descriptor(), static_cast<std::uint64_t>(original_->Identity().st_size))
                                                          : cfb::FileBytes(opened_);
            cfb::EditCompoundFile(onDisk, root_, file, path_);
        } catch (...) {
            Restore(undo, workbookStream, creating, link);
            throw;
        }
        Restore(undo, workbookStream, creating, link);
        if (wasSigned)
            notes_.push_back("The VBA project of \"" + path_ +
                             "\" was digitally signed; the signature no longer matched the changed project and was removed.");
    }

    // Templates and add-ins differ from workbooks in flags Excel sets when it saves;
    // the name is what the user and Excel go by here.
    int FileFormat() const override {
        const std::string extension = text::AsciiLower(path_.substr(std::min(path_.size(), path_.rfind('.'))));
        // A compound file named as a package (an .xls renamed .xlsx) is a workbook.
        const WorkbookFormat* format = FormatOfExtension(extension);
        return format && format->container == WorkbookContainer::Compound ? format->fileFormat : xlExcel8;
    }

    std::unique_ptr<WorkbookFile> ReadSaved(const cfb::FileBytes& content) const override {
        return std::make_unique<CompoundWorkbook>(path_, content);
    }

    // Every storage and stream outside the project is in the saved file as it was:
    // the Workbook stream too, unless the write tied a project into it, and the
    // signature streams, unless the write dropped them.
    void CheckUnchangedParts(const WorkbookFile& savedFile) const override {
        const auto& saved = static_cast<const CompoundWorkbook&>(savedFile);
        auto mayDiffer = [&](const cfb::Entry& entry) {
            return SameEntryName(entry.name, kProjectStorage) || (written_.linked && SameEntryName(entry.name, "Workbook")) ||
                   (written_.droppedSignature && IsSignatureStream(entry));
        };
        CompareStorages(root_, saved.root_, "", mayDiffer);
    }

    void TakeOver(WorkbookFile& savedFile) override {
        auto& saved = static_cast<CompoundWorkbook&>(savedFile);
        root_ = std::move(saved.root_);
        info_ = std::move(saved.info_);
        // The saved file is read from its descriptor when it is saved again.
        opened_.clear();
        opened_.shrink_to_fit();
    }

    struct Undo {
        std::optional<cfb::Entry> oldProject;
        std::vector<std::pair<std::size_t, cfb::Entry>> signatures;  // where each was, ascending
    };

    // Puts the new project storage and Workbook stream into the tree and takes the
    // signature streams out; returns what is needed to put it all back.
    // The workbook's document module in a project read from the file: the one named by
    // the workbook's CodeName, or else the document module no sheet claims. A project
    // without one gets no workbook CodeName, as Excel writes no CodeName for a sheet
    // whose project lacks its module: a name no module backs would mislead the host.
    std::string ExistingWorkbookModule() const {
        if (!info_.codeName.empty()) return info_.codeName;
        std::unordered_set<std::string> sheetNames;
        for (const auto& sheet : info_.sheets) sheetNames.insert(sheet.codeName);
        for (std::size_t i = 0; i < project_->ModuleCount(); ++i)
            if (project_->TypeOf(i) == vba::ModuleType::Document && !sheetNames.count(project_->ModuleName(i)))
                return project_->ModuleName(i);
        return "";
    }

    Undo StripForWrite(cfb::Entry& project, std::vector<std::uint8_t>& workbookStream, bool creating, bool link) {
        Undo undo;
        if (creating) {
            root_.children.push_back(std::move(project));
        } else {
            cfb::Entry* current = root_.Find(kProjectStorage);
            undo.oldProject = std::move(*current);
            *current = std::move(project);
        }
        if (link) std::swap(root_.Find("Workbook")->data, workbookStream);
        for (std::size_t i = 0, original = 0; i < root_.children.size(); ++original) {
            if (IsSignatureStream(root_.children[i])) {
                undo.signatures.emplace_back(original, std::move(root_.children[i]));
                root_.children.erase(root_.children.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        return undo;
    }

    void Restore(Undo& undo, std::vector<std::uint8_t>& workbookStream, bool creating, bool link) {
        for (auto& [at, entry] : undo.signatures)
            root_.children.insert(root_.children.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        if (link) std::swap(root_.Find("Workbook")->data, workbookStream);
        if (creating)
            std::erase_if(root_.children, [](const cfb::Entry& e) { return e.name == kProjectStorage; });
        else
            *root_.Find(kProjectStorage) = std::move(*undo.oldProject);
    }

    // The file's bytes as opened, when it was small enough to be read whole.
    std::vector<std::uint8_t> opened_;
    cfb::Entry root_;
    biff::WorkbookInfo info_;
    struct Written {
        bool linked = false;            // the Workbook stream now ties the project in
        bool droppedSignature = false;  // signature streams were left out
    } written_;
};

}  // namespace

std::unique_ptr<WorkbookFile> OpenCompoundWorkbook(const std::string& path, const cfb::FileBytes& file) {
    return std::make_unique<CompoundWorkbook>(path, file);
}

std::unique_ptr<WorkbookFile> OpenCompoundWorkbook(const std::string& path, std::vector<std::uint8_t> whole) {
    return std::make_unique<CompoundWorkbook>(path, std::move(whole));
}

}  // namespace tolvarin::excelfile
