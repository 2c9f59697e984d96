#pragma once
// The package parts a workbook engine reads and edits: content types,
// relationships, and the code names in the workbook and sheet parts. Each edit
// returns the part's new text, changed in as few bytes as the change needs.
// Part names here are ZIP entry names ("xl/workbook.xml", no leading slash).
#include <optional>
#include <string>
#include <vector>

namespace tolvarin::excelfile::ooxml {

namespace reltype {
inline const std::string kOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline const std::string kWorksheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline const std::string kChartsheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet";
inline const std::string kVbaProject = "http://schemas.microsoft.com/office/2006/relationships/vbaProject";
}  // namespace reltype

inline const std::string kVbaProjectContentType = "application/vnd.ms-office.vbaProject";
// Workbook part content types: without macros, and macro-enabled.
inline const std::string kWorkbookType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline const std::string kTemplateType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
inline const std::string kMacroEnabledWorkbookType = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
inline const std::string kMacroEnabledTemplateType = "application/vnd.ms-excel.template.macroEnabled.main+xml";

// [Content_Types].xml
std::string ContentTypeOf(const std::string& typesXml, const std::string& partName);
std::string AddOverride(const std::string& typesXml, const std::string& partName, const std::string& contentType);
std::string RemoveOverride(const std::string& typesXml, const std::string& partName);
// The part's Override changed to the content type in place, or added.
std::string SetContentType(const std::string& typesXml, const std::string& partName, const std::string& contentType);
// Workbook part content types of the macro-enabled formats (.xlsm, .xltm, .xlam, .xlsb).
bool IsMacroEnabledWorkbookType(const std::string& contentType);
bool IsBinaryWorkbookType(const std::string& contentType);
// The macro-enabled type a workbook of this type becomes when Excel saves it with
// macros (a workbook stays a workbook, a template a template); "" for none.
std::string MacroEnabledWorkbookType(const std::string& contentType);

// Relationship parts.
struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};
std::vector<Relationship> ReadRelationships(const std::string& relsXml);
std::string AddRelationship(const std::string& relsXml, const std::string& type, const std::string& target,
                            std::string& newId);
std::string RemoveRelationship(const std::string& relsXml, const std::string& id);
std::string NewRelationshipsPart();
// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" (the package) -> "_rels/.rels".
std::string RelationshipsPartOf(const std::string& partName);
// The part a relative or absolute target names, seen from sourcePart.
std::string ResolveTarget(const std::string& sourcePart, const std::string& target);

// The workbook part.
struct SheetEntry {
    std::string name;
    std::string relationshipId;
};
struct WorkbookPartInfo {
    std::string codeName;  // "" when none
    std::vector<SheetEntry> sheets;
};
WorkbookPartInfo ReadWorkbookPart(const std::string& workbookXml);
std::string SetWorkbookCodeName(const std::string& workbookXml, const std::string& codeName);

// Worksheet and chartsheet parts. The code name is an attribute of sheetPr, which
// the schema puts before everything else, and always before the cells (sheetData).
std::string SheetCodeName(const std::string& sheetXml);
std::string SetSheetCodeName(const std::string& sheetXml, const std::string& codeName);
// The same for a long part from its first bytes alone, so that its cells are never
// unpacked: nullopt when those end before they settle the code name (read more of
// the part then). SetSheetHeadCodeName's text takes the place of those first bytes.
std::optional<std::string> SheetHeadCodeName(const std::string& sheetHead);
std::optional<std::string> SetSheetHeadCodeName(const std::string& sheetHead, const std::string& codeName);

}  // namespace tolvarin::excelfile::ooxml
