/*
 * Reads and edits the text of package parts (content types, relationships, the workbook part and
 * sheet parts) by finding elements with the expat-based search in XmlText and splicing strings at
 * the byte spans it reports. Edits never re-serialize a document: they insert, replace or erase a
 * range and leave every other byte as it was. Part names come in as ZIP entry names and get a
 * leading slash before they are compared with PartName attributes, case-insensitively. Sheet code
 * names can be read and set from a part's first bytes alone, with nullopt when those bytes end too
 * soon.
 */
#include "platform/excelfile/ooxml/PackageParts.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/Failure.h"
#include "platform/excelfile/ooxml/XmlText.h"
#include "platform/excelfile/text/Ascii.h"

namespace tolvarin::excelfile::ooxml {

namespace {

namespace ns {
const std::string kContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
const std::string kRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
// SpreadsheetML and the relationship ids in it, transitional and strict.
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
const std::string kOfficeRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kStrictOfficeRelationships = "http://purl.oclc.org/ooxml/officeDocument/relationships";
}  // namespace ns

// These labels are the `what` passed to the XML search and failures, so a message reads "the
// package part holding relationships is not well formed".
const std::string kTypesPart = "[Content_Types].xml";
const std::string kRelationshipsPart = "holding relationships";
const std::string kWorkbookPart = "of the workbook";
const std::string kSheetPart = "of a sheet";

// An element of SpreadsheetML, in either of its namespaces.
std::vector<xml::Name> Main(const std::string& localName) {
    // Lists both names so one search matches the transitional and the strict spelling of the
    // element.
    return {{ns::kMain, localName}, {ns::kStrictMain, localName}};
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string_view name) { return text::AsciiLower(name); }

std::string WithSlash(const std::string& partName) {
    // PartName attributes start with '/', while the callers pass ZIP entry names; "" becomes "/".
    return partName.empty() || partName[0] != '/' ? "/" + partName : partName;
}

Failure Malformed(const std::string& what) {
    return Failure(FailureKind::Damaged, {}, "the package part " + what + " is not well formed");
}

// Inserts an element just before the end tag of the document element.
std::string InsertBeforeRootEnd(const std::string& text, const std::string& element, const std::string& what) {
    // RootElement parses the whole part, so elementEnd is known and the end tag can be located.
    const xml::StartTag root = xml::RootElement(text, what);
    // A self-closing root has no end tag to insert before, so it is rewritten as a start tag plus
    // an end tag.
    if (root.selfClosing) {
        // <Types/> becomes <Types>…</Types>.
        std::string open = text.substr(root.begin, root.end - root.begin - 2);
        while (!open.empty() && IsSpace(open.back())) open.pop_back();
        // The end tag repeats the qualified name as written, prefix included, so it matches the
        // start tag.
        return text.substr(0, root.begin) + open + ">" + element + "</" + root.qualifiedName + ">" +
               text.substr(root.end);
    }
    // Searching back from the last byte of the root element finds the root's own end tag; a hit
    // before the start tag's end means there is none.
    const auto endTag = text.rfind("</", root.elementEnd - 1);
    if (endTag == std::string::npos || endTag < root.end) throw Malformed(what);
    return text.substr(0, endTag) + element + text.substr(endTag);
}

// Removes every element named `name` that `match` picks, with everything inside it.
template <class Match>
std::string RemoveElements(const std::string& text, const xml::Name& name, const std::string& what, Match match) {
    std::string result = text;
    // Each found tag carries the span of its whole element, from its start tag to past its end
    // tag.
    const std::vector<xml::StartTag> found = xml::FindElements(text, {name}, what);
    // From the last to the first, so the positions of those still to go hold.
    for (auto tag = found.rbegin(); tag != found.rend(); ++tag)
        if (match(*tag)) result.erase(tag->begin, tag->elementEnd - tag->begin);
    return result;
}

}  // namespace

std::string ContentTypeOf(const std::string& typesXml, const std::string& partName) {
    // Example: "xl/workbook.xml" is looked for as "/xl/workbook.xml", matching a PartName of
    // "/XL/Workbook.xml" as well.
    const std::string wanted = Lower(WithSlash(partName));
    const auto entries =
        xml::FindElements(typesXml, {{ns::kContentTypes, "Override"}, {ns::kContentTypes, "Default"}}, kTypesPart);
    // An Override for the part wins over any Default, whichever comes first in the text.
    for (const auto& tag : entries) {
        auto name = xml::Attribute(tag, "PartName");
        if (tag.name.localName == "Override" && name && Lower(*name) == wanted)
            return xml::Attribute(tag, "ContentType").value_or("");
    }
    auto dot = wanted.rfind('.');
    // The extension is what follows the last dot of the last segment: "/xl/a.b/c" has none and
    // gives "", "/xl/media/i.PNG" gives "png".
    if (dot == std::string::npos || wanted.find('/', dot) != std::string::npos) return "";
    const std::string extension = wanted.substr(dot + 1);
    for (const auto& tag : entries) {
        auto name = xml::Attribute(tag, "Extension");
        if (tag.name.localName == "Default" && name && Lower(*name) == extension)
            return xml::Attribute(tag, "ContentType").value_or("");
    }
    // Neither an Override nor a Default matched.
    return "";
}

std::string AddOverride(const std::string& typesXml, const std::string& partName, const std::string& contentType) {
    // The new element takes the prefix of the document element, so a prefixed Types element gets a
    // child in the same namespace.
    const xml::StartTag root = xml::RootElement(typesXml, kTypesPart);
    const std::string element = "<" + root.Prefix() + "Override PartName=\"" + xml::Escape(WithSlash(partName)) +
                                "\" ContentType=\"" + xml::Escape(contentType) + "\"/>";
    // Any existing Override for the part is removed first, so the part ends up with exactly one.
    return InsertBeforeRootEnd(RemoveOverride(typesXml, partName), element, kTypesPart);
}

std::string SetContentType(const std::string& typesXml, const std::string& partName, const std::string& contentType) {
    const std::string wanted = Lower(WithSlash(partName));
    for (const auto& tag : xml::FindElements(typesXml, {{ns::kContentTypes, "Override"}}, kTypesPart)) {
        auto name = xml::Attribute(tag, "PartName");
        // Only the first matching Override is changed, in place, leaving the element's other bytes
        // and its position unchanged.
        if (name && Lower(*name) == wanted) return xml::SetAttribute(typesXml, tag, "ContentType", contentType);
    }
    // No Override exists for the part, so one is added at the end of the document element.
    return AddOverride(typesXml, partName, contentType);
}

std::string RemoveOverride(const std::string& typesXml, const std::string& partName) {
    // Every Override whose PartName matches the part, ignoring case, is removed.
    const std::string wanted = Lower(WithSlash(partName));
    return RemoveElements(typesXml, {ns::kContentTypes, "Override"}, kTypesPart, [&](const xml::StartTag& tag) {
        auto name = xml::Attribute(tag, "PartName");
        return name && Lower(*name) == wanted;
    });
}

bool IsMacroEnabledWorkbookType(const std::string& contentType) {
    // A substring test, so any content type containing the marker counts, not only the listed
    // constants.
    return contentType.find("macroEnabled") != std::string::npos;
}

bool IsBinaryWorkbookType(const std::string& contentType) {
    return contentType.find("sheet.binary") != std::string::npos;
}

// Example: the template type gives the macro-enabled template type, and a type already
// macro-enabled is returned unchanged.
std::string MacroEnabledWorkbookType(const std::string& contentType) {
    if (IsMacroEnabledWorkbookType(contentType)) return contentType;
    if (contentType == kTemplateType) return kMacroEnabledTemplateType;
    if (contentType == kWorkbookType) return kMacroEnabledWorkbookType;
    // Any other type has no macro-enabled counterpart here.
    return "";
}

std::vector<Relationship> ReadRelationships(const std::string& relsXml) {
    std::vector<Relationship> result;
    for (const auto& tag : xml::FindElements(relsXml, {{ns::kRelationships, "Relationship"}}, kRelationshipsPart)) {
        Relationship relationship;
        // Missing attributes become empty strings rather than dropping the relationship.
        relationship.id = xml::Attribute(tag, "Id").value_or("");
        relationship.type = xml::Attribute(tag, "Type").value_or("");
        relationship.target = xml::Attribute(tag, "Target").value_or("");
        // Only the exact value "External" marks the target as outside the package; any other or
        // absent TargetMode is internal.
        relationship.external = xml::Attribute(tag, "TargetMode").value_or("") == "External";
        result.push_back(std::move(relationship));
    }
    return result;
}

std::string AddRelationship(const std::string& relsXml, const std::string& type, const std::string& target,
                            std::string& newId) {
    std::set<std::string> taken;
    for (const auto& relationship : ReadRelationships(relsXml)) taken.insert(relationship.id);
    // Picks the lowest free "rIdN": with rId1 and rId3 taken, the new id is rId2. Ids of other
    // forms never collide with these and are ignored.
    for (int n = 1;; ++n) {
        newId = "rId" + std::to_string(n);
        if (!taken.count(newId)) break;
    }
    const xml::StartTag root = xml::RootElement(relsXml, kRelationshipsPart);
    // The id needs no escaping, as it is "rId" and digits.
    const std::string element = "<" + root.Prefix() + "Relationship Id=\"" + newId + "\" Type=\"" +
                                xml::Escape(type) + "\" Target=\"" + xml::Escape(target) + "\"/>";
    return InsertBeforeRootEnd(relsXml, element, kRelationshipsPart);
}

std::string RemoveRelationship(const std::string& relsXml, const std::string& id) {
    // The id is compared exactly, case included, and every element carrying it is removed.
    return RemoveElements(relsXml, {ns::kRelationships, "Relationship"}, kRelationshipsPart,
                          [&](const xml::StartTag& tag) { return xml::Attribute(tag, "Id").value_or("") == id; });
}

std::string NewRelationshipsPart() {
    // Written with an end tag, so InsertBeforeRootEnd later inserts before it without rewriting
    // the root.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>";
}

std::string RelationshipsPartOf(const std::string& partName) {
    auto slash = partName.rfind('/');
    std::string folder = slash == std::string::npos ? "" : partName.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? partName : partName.substr(slash + 1);
    // Example: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; with no slash the folder is
    // empty, so "" gives "_rels/.rels".
    return folder + "_rels/" + file + ".rels";
}

std::string ResolveTarget(const std::string& sourcePart, const std::string& target) {
    std::string path;
    // An absolute target is taken from the package root; dropping the slash turns it into a ZIP
    // entry name.
    if (!target.empty() && target[0] == '/') {
        path = target.substr(1);
    } else {
        auto slash = sourcePart.rfind('/');
        // A relative target is resolved against the source part's folder: "worksheets/sheet1.xml"
        // from "xl/workbook.xml" becomes "xl/worksheets/sheet1.xml".
        path = (slash == std::string::npos ? "" : sourcePart.substr(0, slash + 1)) + target;
    }
    std::vector<std::string> parts;
    std::size_t begin = 0;
    // The condition includes path.size(), so the piece after the last slash is handled too; at
    // that point find returns npos and end becomes the size.
    while (begin <= path.size()) {
        auto end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        std::string piece = path.substr(begin, end - begin);
        // ".." drops the last folder but never climbs above the root: "../media/a.png" from
        // "xl/drawings/d.xml" gives "xl/media/a.png".
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        begin = end + 1;
    }
    std::string result;
    for (const auto& piece : parts) result += (result.empty() ? "" : "/") + piece;
    return result;
}

// The workbook's and sheets' own properties are children of the document element;
// extensions (x14:workbookPr in extLst) live in namespaces of their own.
WorkbookPartInfo ReadWorkbookPart(const std::string& workbookXml) {
    WorkbookPartInfo info;
    // A single search collects workbookPr and sheet elements of either namespace, in document
    // order.
    std::vector<xml::Name> wanted = Main("workbookPr");
    for (const auto& name : Main("sheet")) wanted.push_back(name);
    bool sawProperties = false;
    for (const auto& tag : xml::FindElements(workbookXml, wanted, kWorkbookPart)) {
        if (tag.name.localName == "workbookPr") {
            // Only the first depth-1 workbookPr counts, so workbookPr elements nested deeper
            // (inside extLst) never set the code name.
            if (tag.depth == 1 && !sawProperties) info.codeName = xml::Attribute(tag, "codeName").value_or("");
            sawProperties = sawProperties || tag.depth == 1;
            continue;
        }
        SheetEntry sheet;
        sheet.name = xml::Attribute(tag, "name").value_or("");
        // The id attribute is tried in the transitional relationship namespace first, then the
        // strict one; "" when neither is present.
        sheet.relationshipId = xml::Attribute(tag, "id", ns::kOfficeRelationships)
                                   .value_or(xml::Attribute(tag, "id", ns::kStrictOfficeRelationships).value_or(""));
        info.sheets.push_back(std::move(sheet));
    }
    return info;
}

namespace {

// The child of the document element named `localName` in SpreadsheetML. The
// elements asked for occur nowhere else, so the search stops at the first.
std::optional<xml::StartTag> TopLevel(const std::string& text, const std::string& localName, const std::string& what) {
    // FindElement returns only the first match anywhere in the document, so a first match that is
    // not a child of the root gives nullopt.
    auto tag = xml::FindElement(text, Main(localName), what);
    if (tag && tag->depth == 1) return tag;
    return std::nullopt;
}

}  // namespace

std::string SetWorkbookCodeName(const std::string& workbookXml, const std::string& codeName) {
    // An existing workbookPr only has its codeName set or added; its other attributes stay as they
    // are.
    if (auto pr = TopLevel(workbookXml, "workbookPr", kWorkbookPart))
        return xml::SetAttribute(workbookXml, *pr, "codeName", codeName);
    const xml::StartTag root = xml::RootElement(workbookXml, kWorkbookPart);
    // A self-closing workbook element has no content to insert into.
    if (root.selfClosing) throw Malformed(kWorkbookPart);
    // workbookPr follows fileVersion and fileSharing and precedes everything else.
    std::size_t insertAt = root.end;
    for (const char* before : {"fileVersion", "fileSharing"}) {
        // The insertion point is after whichever of the two elements ends later, or directly after
        // the root start tag when neither exists.
        if (auto tag = TopLevel(workbookXml, before, kWorkbookPart)) insertAt = std::max(insertAt, tag->elementEnd);
    }
    const std::string element = "<" + root.Prefix() + "workbookPr codeName=\"" + xml::Escape(codeName) + "\"/>";
    return workbookXml.substr(0, insertAt) + element + workbookXml.substr(insertAt);
}

namespace {

// Where a sheet part's code name is, or would go: the document element and its
// properties (sheetPr), looked for up to the cells. A sheetPr after them is none.
struct SheetStart {
    // The worksheet or chartsheet element; its end is where a new sheetPr is inserted.
    xml::StartTag root;
    std::optional<xml::StartTag> properties;
};

bool IsMain(const xml::StartTag& tag, const std::string& localName) {
    return tag.name.localName == localName &&
           (tag.name.namespaceUri == ns::kMain || tag.name.namespaceUri == ns::kStrictMain);
}

// With `whole` false the text may be a cut-off head of the part; nullopt means it ended before a
// sheetPr or sheetData start tag was seen.
std::optional<SheetStart> ReadSheetStart(const std::string& text, bool whole) {
    auto tags = xml::TopLevelTags(text, whole, kSheetPart, [](const xml::StartTag& tag) {
        // The search stops at the first child of the root that is either element, so the cells are
        // never reached.
        return IsMain(tag, "sheetPr") || IsMain(tag, "sheetData");
    });
    if (!tags) return std::nullopt;
    // Not even a document element was found.
    if (tags->empty()) throw Malformed(kSheetPart);
    // The first tag collected is always the document element, at depth 0.
    SheetStart start{tags->front(), std::nullopt};
    // The last tag is the one that stopped the search; only if it is sheetPr is there a sheetPr
    // ahead of the cells. A sheetData, or a whole part with neither, leaves no properties.
    if (tags->size() > 1 && IsMain(tags->back(), "sheetPr")) start.properties = tags->back();
    return start;
}

std::optional<std::string> CodeNameIn(const std::string& text, bool whole) {
    const auto start = ReadSheetStart(text, whole);
    if (!start) return std::nullopt;
    // "" both when there is no sheetPr and when sheetPr has no codeName.
    return start->properties ? xml::Attribute(*start->properties, "codeName").value_or("") : "";
}

std::optional<std::string> WithCodeName(const std::string& text, const std::string& codeName, bool whole) {
    const auto start = ReadSheetStart(text, whole);
    if (!start) return std::nullopt;
    if (start->properties) return xml::SetAttribute(text, *start->properties, "codeName", codeName);
    // A self-closing root has no place inside it for a sheetPr.
    if (start->root.selfClosing) throw Malformed(kSheetPart);
    // sheetPr is the first child of a worksheet or chartsheet.
    const std::string element = "<" + start->root.Prefix() + "sheetPr codeName=\"" + xml::Escape(codeName) + "\"/>";
    // Inserting right after the root start tag keeps sheetPr as the first child, and keeps the
    // edit inside the head when only a head was given.
    return text.substr(0, start->root.end) + element + text.substr(start->root.end);
}

}  // namespace

// Dereferencing is sound here, because with `whole` true TopLevelTags never returns nullopt: a
// damaged part throws instead.
std::string SheetCodeName(const std::string& sheetXml) { return *CodeNameIn(sheetXml, true); }

std::string SetSheetCodeName(const std::string& sheetXml, const std::string& codeName) {
    return *WithCodeName(sheetXml, codeName, true);
}

// nullopt asks the caller to retry with a longer head.
std::optional<std::string> SheetHeadCodeName(const std::string& sheetHead) { return CodeNameIn(sheetHead, false); }

std::optional<std::string> SetSheetHeadCodeName(const std::string& sheetHead, const std::string& codeName) {
    return WithCodeName(sheetHead, codeName, false);
}

}  // namespace tolvarin::excelfile::ooxml
