// Workbooks in a ZIP package: .xlsx, .xlsm, .xltx, .xltm, .xlam, .xlsb. The VBA
// project is the part xl/vbaProject.bin (a compound file), found through the
// workbook part's relationships; only macro-enabled workbook types may hold one.
#include <algorithm>
#include <cctype>
#include <set>

#include "platform/excelfile/ExcelContract.h"
#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/SafeSave.h"
#include "platform/excelfile/WorkbookFormats.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/ooxml/PackageParts.h"
#include "platform/excelfile/ooxml/ZipPackage.h"

namespace tolvarin::excelfile {

namespace {

const std::string kContentTypes = "[Content_Types].xml";
// How much of a sheet part is unpacked first for its code name, which comes before
// the cells; a part whose first bytes do not settle it is read further, four times as far each time.
constexpr std::size_t kSheetHead = 64 * 1024;

// The beginning of a sheet part, long enough to settle its code name.
struct SheetHead {
    std::string text;
    bool whole = false;  // the part is no longer than this
};

std::string CodeNameIn(const SheetHead& head) {
    return head.whole ? ooxml::SheetCodeName(head.text) : *ooxml::SheetHeadCodeName(head.text);
}

class PackageWorkbook : public WorkbookFile {
public:
    PackageWorkbook(const std::string& path, std::vector<std::uint8_t> bytes)
        : WorkbookFile(path), package_(std::move(bytes), path) {
        try {
            ReadStructure();
        } catch (const Failure& failure) {
            throw failure.About(path);
        }
    }

private:
    std::string Require(const std::string& name) const {
        auto entry = package_.FindEntry(name);
        if (!entry) throw OpenFailure(FailureKind::NotAWorkbook, path_, "it is not an Excel workbook (the package has no " + name + ")");
        return *entry;
    }

    void ReadStructure() {
        const std::string types = package_.ReadText(Require(kContentTypes));
        std::string workbookPart;
        for (const auto& relationship : ooxml::ReadRelationships(package_.ReadText(Require("_rels/.rels"))))
            if (relationship.type == ooxml::reltype::kOfficeDocument) workbookPart = ooxml::ResolveTarget("", relationship.target);
        if (workbookPart.empty()) throw OpenFailure(FailureKind::NotAWorkbook, path_, "it is not an Excel workbook (the package names no main part)");
        workbookPart_ = Require(workbookPart);
        workbookType_ = ooxml::ContentTypeOf(types, workbookPart_);
        if (workbookType_.find("spreadsheetml") == std::string::npos && workbookType_.find("ms-excel") == std::string::npos)
            throw OpenFailure(FailureKind::NotAWorkbook, path_, "it is not an Excel workbook (its main part is \"" + workbookType_ + "\")");

        workbookRelsPart_ = ooxml::RelationshipsPartOf(workbookPart_);
        std::vector<ooxml::Relationship> relationships;
        if (auto rels = package_.FindEntry(workbookRelsPart_)) {
            workbookRelsPart_ = *rels;
            relationships = ooxml::ReadRelationships(package_.ReadText(*rels));
        }
        for (const auto& relationship : relationships) {
            if (relationship.type != ooxml::reltype::kVbaProject) continue;
            if (auto part = package_.FindEntry(ooxml::ResolveTarget(workbookPart_, relationship.target))) projectPart_ = *part;
        }
        if (!projectPart_.empty()) {
            projectRoot_ = cfb::ReadCompoundFile(package_.Read(projectPart_), path_ + " (" + projectPart_ + ")");
            project_ = vba::VbaProject::Read(projectRoot_, package_.Budget());
            return;
        }
        ReadDocuments(relationships);
    }

    // The workbook's and sheets' code names, for a workbook without a project.
    void ReadDocuments(const std::vector<ooxml::Relationship>& relationships) {
        std::vector<SheetForCode> sheets;
        std::string workbookCodeName;
        if (ooxml::IsBinaryWorkbookType(workbookType_)) {
            // A binary workbook part is not read; its sheets get the names Excel gives new ones.
            for (const auto& relationship : relationships) {
                if (relationship.type == ooxml::reltype::kWorksheet) sheets.push_back({"", false, true});
                if (relationship.type == ooxml::reltype::kChartsheet) sheets.push_back({"", true, true});
            }
            NameDocuments("", sheets);
            return;
        }
        const std::string workbookXml = package_.ReadText(workbookPart_);
        const auto info = ooxml::ReadWorkbookPart(workbookXml);
        for (const auto& sheet : info.sheets) {
            SheetForCode entry{"", false, false};
            std::string part;
            for (const auto& relationship : relationships) {
                if (relationship.id != sheet.relationshipId) continue;
                entry.isChart = relationship.type == ooxml::reltype::kChartsheet;
                entry.takesCodeName = entry.isChart || relationship.type == ooxml::reltype::kWorksheet;
                if (auto found = package_.FindEntry(ooxml::ResolveTarget(workbookPart_, relationship.target))) part = *found;
            }
            if (entry.takesCodeName && !part.empty()) entry.codeName = CodeNameIn(ReadSheetHead(part));
            sheets.push_back(entry);
            sheetParts_.push_back(part);
        }
        NameDocuments(info.codeName, sheets);
    }

    SheetHead ReadSheetHead(const std::string& part) const {
        for (std::size_t length = kSheetHead;; length *= 4) {
            SheetHead head{package_.ReadHead(part, length), false};
            head.whole = head.text.size() < length;
            if (head.whole || ooxml::SheetHeadCodeName(head.text)) return head;
        }
    }

    // Told by the workbook part's content type, as Excel tells it, not by the name.
    int FileFormat() const override {
        if (ooxml::IsBinaryWorkbookType(workbookType_)) return xlExcel12;
        const bool macros = ooxml::IsMacroEnabledWorkbookType(workbookType_);
        if (workbookType_.find(".addin.") != std::string::npos) return xlOpenXMLAddIn;
        if (workbookType_.find(".template.") != std::string::npos)
            return macros ? xlOpenXMLTemplateMacroEnabled : xlOpenXMLTemplate;
        return macros ? xlOpenXMLWorkbookMacroEnabled : xlOpenXMLWorkbook;
    }

    std::string MacroEnabledCopyExtension() const override {
        if (ooxml::IsMacroEnabledWorkbookType(workbookType_) || ooxml::MacroEnabledWorkbookType(workbookType_).empty())
            return "";
        const WorkbookFormat* format = FormatOfNumber(FileFormat());
        return format ? std::string(format->copyExtension) : "";
    }

    void CheckCanHoldProject() const override {
        if (!ooxml::IsMacroEnabledWorkbookType(workbookType_) && !copy_)
            throw Failure(FailureKind::CannotHoldMacros, path_,
                          "cannot hold macros: its format has no place for a VBA project. Save it in a macro-enabled "
                          "format (.xlsm) and try again. The file was left as it was");
        if (projectPart_.empty() && ooxml::IsBinaryWorkbookType(workbookType_))
            throw Failure(FailureKind::Unsupported, path_,
                          "is a binary workbook (.xlsb) without a VBA project; the engine cannot add the first one "
                          "to it. Save it as .xlsm, or add any module in Excel first. The file was left as it was");
    }

    void WriteChanges(std::FILE* file) override {
        const bool creating = newStorage_.has_value();
        cfb::Entry projectRoot = creating ? *newStorage_ : projectRoot_;
        project_->WriteInto(projectRoot);
        bool wasSigned = project_->IsSigned();
        written_.clear();
        try {
            const std::string projectPart = creating ? "xl/vbaProject.bin" : projectPart_;
            if (creating) {
                Put(projectPart, cfb::WriteCompoundFile(projectRoot));
            } else {
                // The project's file as it was read, changed where the project now differs.
                const std::vector<std::uint8_t> stored = package_.Read(projectPart_);
                Put(projectPart, cfb::EditCompoundFile(cfb::FileBytes(stored), projectRoot, path_ + " (" + projectPart_ + ")"));
            }
            if (copy_) TakeMacroEnabledType();
            if (creating) TieInProject(projectPart);
            wasSigned = DropSignature(projectPart) || wasSigned;
            package_.WriteTo(file);
        } catch (const ooxml::UnreadableEntry& unreadable) {
            // Everything a write unpacks is the original's.
            package_.DiscardChanges();
            throw SaveFailure(unreadable.Kind(), path_, OriginalPartFault(unreadable.Entry(), unreadable));
        } catch (...) {
            package_.DiscardChanges();
            throw;
        }
        package_.DiscardChanges();
        if (wasSigned)
            notes_.push_back("The VBA project of \"" + path_ +
                             "\" was digitally signed; the signature no longer matched the changed project and was removed.");
    }

    std::unique_ptr<WorkbookFile> ReadSaved(const cfb::FileBytes& content) const override {
        return std::make_unique<PackageWorkbook>(path_, content.Read(0, static_cast<std::size_t>(content.Size()), path_));
    }

    // Every entry the write did not put or remove is in the saved package stored
    // exactly as in the original, and nothing else was added. Every entry of the saved
    // package unpacks to the content its entry records: one pass over each, nothing
    // kept, the damage of an entry stored as the original's is the original's.
    void CheckUnchangedParts(const WorkbookFile& savedFile) const override {
        const auto& saved = static_cast<const PackageWorkbook&>(savedFile);
        for (const std::string& name : package_.EntryNames()) {
            if (written_.count(name)) continue;
            if (!saved.package_.FindEntry(name)) throw Failure(FailureKind::Internal, {}, name + " is missing");
            if (!package_.StoredAlike(name, saved.package_)) throw Failure(FailureKind::Internal, {}, name + " changed");
            CheckOriginalPart(saved.package_, name);
        }
        for (const std::string& name : saved.package_.EntryNames()) {
            if (!written_.count(name)) {
                if (!package_.FindEntry(name)) throw Failure(FailureKind::Internal, {}, name + " was added");
                continue;
            }
            try {
                saved.package_.CheckUnpacks(name);
            } catch (const Failure& failure) {
                // A part given a new beginning keeps the rest of the original's compressed bytes.
                if (std::find(package_.EntryNames().begin(), package_.EntryNames().end(), name) != package_.EntryNames().end())
                    CheckOriginalPart(package_, name);
                throw Failure(failure.Kind(), {}, "its part \"" + name + "\" " + Unreadable(failure));
            }
        }
    }

    // Throws OriginalFault naming the part when the original's part `name`, as
    // `holder` stores it, does not unpack to what its entry records.
    static void CheckOriginalPart(const ooxml::ZipPackage& holder, const std::string& name) {
        try {
            holder.CheckUnpacks(name);
        } catch (const Failure& failure) {
            throw OriginalFault(failure.Kind(), OriginalPartFault(name, failure));
        }
    }

    static std::string OriginalPartFault(const std::string& name, const Failure& failure) {
        return "the original's part \"" + name + "\" " + Unreadable(failure);
    }

    // Why a part could not be unpacked, to follow its name: damage, a method the
    // engine does not know, or the budget.
    static std::string Unreadable(const Failure& failure) {
        if (const auto* unreadable = dynamic_cast<const ooxml::UnreadableEntry*>(&failure))
            return (unreadable->IsDamage() ? "is damaged (" : "is stored in a way the engine cannot unpack (") +
                   unreadable->Reason() + ")";
        return "could not be checked: " + failure.Detail();
    }

    void TakeOver(WorkbookFile& savedFile) override {
        auto& saved = static_cast<PackageWorkbook&>(savedFile);
        package_ = std::move(saved.package_);
        workbookPart_ = std::move(saved.workbookPart_);
        workbookType_ = std::move(saved.workbookType_);
        workbookRelsPart_ = std::move(saved.workbookRelsPart_);
        projectPart_ = std::move(saved.projectPart_);
        projectRoot_ = std::move(saved.projectRoot_);
        sheetParts_ = std::move(saved.sheetParts_);
    }

    // The entries a write changes are noted, so the check of the saved file knows them.
    void Put(const std::string& name, std::vector<std::uint8_t> content) {
        written_.insert(name);
        package_.Put(name, std::move(content));
    }
    void PutText(const std::string& name, const std::string& text) {
        written_.insert(name);
        package_.PutText(name, text);
    }
    void PutHead(const std::string& name, std::size_t oldLength, std::string newHead) {
        written_.insert(name);
        package_.PutHead(name, oldLength, std::move(newHead));
    }
    void Remove(const std::string& name) {
        written_.insert(name);
        package_.Remove(name);
    }

    // The workbook part's content type of the macro-enabled form; nothing else of
    // the package tells the formats apart.
    void TakeMacroEnabledType() {
        const std::string typesPart = *package_.FindEntry(kContentTypes);
        PutText(typesPart, ooxml::SetContentType(package_.ReadText(typesPart), workbookPart_,
                                                 ooxml::MacroEnabledWorkbookType(workbookType_)));
    }

    // The relationship, content type and code names a new project needs.
    void TieInProject(const std::string& projectPart) {
        std::string rels = package_.FindEntry(workbookRelsPart_) ? package_.ReadText(workbookRelsPart_)
                                                                 : ooxml::NewRelationshipsPart();
        const std::string folder = workbookPart_.substr(0, workbookPart_.rfind('/') + 1);
        const std::string target = projectPart.rfind(folder, 0) == 0 ? projectPart.substr(folder.size()) : "/" + projectPart;
        std::string id;
        PutText(workbookRelsPart_, ooxml::AddRelationship(rels, ooxml::reltype::kVbaProject, target, id));
        const std::string typesPart = *package_.FindEntry(kContentTypes);
        PutText(typesPart, ooxml::AddOverride(package_.ReadText(typesPart), projectPart,
                                                       ooxml::kVbaProjectContentType));
        const std::string workbookXml = package_.ReadText(workbookPart_);
        if (ooxml::ReadWorkbookPart(workbookXml).codeName != workbookCodeName_)
            PutText(workbookPart_, ooxml::SetWorkbookCodeName(workbookXml, workbookCodeName_));
        // A sheet's code name is set in its first bytes; the rest of a long part keeps
        // its compressed bytes.
        for (std::size_t i = 0; i < sheetParts_.size() && i < sheetCodeNames_.size(); ++i) {
            if (sheetParts_[i].empty() || sheetCodeNames_[i].empty()) continue;
            const SheetHead head = ReadSheetHead(sheetParts_[i]);
            if (CodeNameIn(head) == sheetCodeNames_[i]) continue;
            if (head.whole)
                PutText(sheetParts_[i], ooxml::SetSheetCodeName(head.text, sheetCodeNames_[i]));
            else
                PutHead(sheetParts_[i], head.text.size(), *ooxml::SetSheetHeadCodeName(head.text, sheetCodeNames_[i]));
        }
    }

    // Removes the project's signature parts, their relationships and content types.
    bool DropSignature(const std::string& projectPart) {
        const std::string relsPart = ooxml::RelationshipsPartOf(projectPart);
        auto rels = package_.FindEntry(relsPart);
        if (!rels) return false;
        std::string relsXml = package_.ReadText(*rels);
        std::string typesXml = package_.ReadText(*package_.FindEntry(kContentTypes));
        bool dropped = false;
        for (const auto& relationship : ooxml::ReadRelationships(relsXml)) {
            if (relationship.type.find("vbaProjectSignature") == std::string::npos) continue;
            const std::string part = ooxml::ResolveTarget(projectPart, relationship.target);
            if (auto entry = package_.FindEntry(part)) Remove(*entry);
            typesXml = ooxml::RemoveOverride(typesXml, part);
            relsXml = ooxml::RemoveRelationship(relsXml, relationship.id);
            dropped = true;
        }
        if (!dropped) return false;
        if (ooxml::ReadRelationships(relsXml).empty()) {
            Remove(*rels);
            typesXml = ooxml::RemoveOverride(typesXml, *rels);
        } else {
            PutText(*rels, relsXml);
        }
        PutText(*package_.FindEntry(kContentTypes), typesXml);
        return true;
    }

    ooxml::ZipPackage package_;
    std::string workbookPart_;
    std::string workbookType_;
    std::string workbookRelsPart_;
    std::string projectPart_;
    cfb::Entry projectRoot_;
    std::vector<std::string> sheetParts_;  // one per sheet of the workbook part, "" when not found
    std::set<std::string> written_;        // the entries the last write put or removed
};

}  // namespace

std::unique_ptr<WorkbookFile> OpenPackageWorkbook(const std::string& path, std::vector<std::uint8_t> bytes) {
    return std::make_unique<PackageWorkbook>(path, std::move(bytes));
}

}  // namespace tolvarin::excelfile
