#include "platform/excelfile/ooxml/PackageParts.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/Failure.h"
#include "platform/excelfile/ooxml/XmlText.h"

namespace tolvarin::excelfile::ooxml {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string WithSlash(const std::string& partName) {
    return partName.empty() || partName[0] != '/' ? "/" + partName : partName;
}

Failure Malformed(const std::string& what) {
    return Failure(errors::kEngineFailure, "The package part " + what + " is not well formed");
}

// Inserts an element just before the closing tag of the document element.
std::string InsertBeforeRootEnd(const std::string& text, const std::string& element, const std::string& what) {
    auto root = xml::FindRootTag(text);
    if (!root) throw Malformed(what);
    if (root->selfClosing) {
        // <Types/> becomes <Types>…</Types>.
        std::string open = text.substr(root->begin, root->end - root->begin - 2);
        while (!open.empty() && open.back() == ' ') open.pop_back();
        return text.substr(0, root->begin) + open + ">" + element + "</" + root->qualifiedName + ">" +
               text.substr(root->end);
    }
    const std::string close = "</" + root->qualifiedName;
    auto at = text.rfind(close);
    if (at == std::string::npos || at < root->end) throw Malformed(what);
    return text.substr(0, at) + element + text.substr(at);
}

// Removes every element named localName whose attribute matches, with nothing else.
template <class Match>
std::string RemoveElements(const std::string& text, const std::string& localName, Match match) {
    std::string result = text;
    std::size_t from = 0;
    while (auto tag = xml::FindStartTag(result, localName, from)) {
        if (match(result, *tag)) {
            auto end = xml::ElementEnd(result, *tag);
            if (!end) break;
            result.erase(tag->begin, *end - tag->begin);
            from = tag->begin;
        } else {
            from = tag->end;
        }
    }
    return result;
}

}  // namespace

std::string ContentTypeOf(const std::string& typesXml, const std::string& partName) {
    const std::string wanted = Lower(WithSlash(partName));
    std::size_t from = 0;
    while (auto tag = xml::FindStartTag(typesXml, "Override", from)) {
        from = tag->end;
        auto name = xml::Attribute(typesXml, *tag, "PartName");
        if (name && Lower(*name) == wanted) return xml::Attribute(typesXml, *tag, "ContentType").value_or("");
    }
    auto dot = wanted.rfind('.');
    if (dot == std::string::npos || wanted.find('/', dot) != std::string::npos) return "";
    const std::string extension = wanted.substr(dot + 1);
    from = 0;
    while (auto tag = xml::FindStartTag(typesXml, "Default", from)) {
        from = tag->end;
        auto name = xml::Attribute(typesXml, *tag, "Extension");
        if (name && Lower(*name) == extension) return xml::Attribute(typesXml, *tag, "ContentType").value_or("");
    }
    return "";
}

std::string AddOverride(const std::string& typesXml, const std::string& partName, const std::string& contentType) {
    auto root = xml::FindRootTag(typesXml);
    if (!root) throw Malformed("[Content_Types].xml");
    const std::string element = "<" + root->Prefix() + "Override PartName=\"" + xml::Escape(WithSlash(partName)) +
                                "\" ContentType=\"" + xml::Escape(contentType) + "\"/>";
    return InsertBeforeRootEnd(RemoveOverride(typesXml, partName), element, "[Content_Types].xml");
}

std::string RemoveOverride(const std::string& typesXml, const std::string& partName) {
    const std::string wanted = Lower(WithSlash(partName));
    return RemoveElements(typesXml, "Override", [&](const std::string& text, const xml::StartTag& tag) {
        auto name = xml::Attribute(text, tag, "PartName");
        return name && Lower(*name) == wanted;
    });
}

bool IsMacroEnabledWorkbookType(const std::string& contentType) {
    return contentType.find("macroEnabled") != std::string::npos;
}

bool IsBinaryWorkbookType(const std::string& contentType) {
    return contentType.find("sheet.binary") != std::string::npos;
}

std::vector<Relationship> ReadRelationships(const std::string& relsXml) {
    std::vector<Relationship> result;
    std::size_t from = 0;
    while (auto tag = xml::FindStartTag(relsXml, "Relationship", from)) {
        from = tag->end;
        Relationship relationship;
        relationship.id = xml::Attribute(relsXml, *tag, "Id").value_or("");
        relationship.type = xml::Attribute(relsXml, *tag, "Type").value_or("");
        relationship.target = xml::Attribute(relsXml, *tag, "Target").value_or("");
        relationship.external = xml::Attribute(relsXml, *tag, "TargetMode").value_or("") == "External";
        result.push_back(std::move(relationship));
    }
    return result;
}

std::string AddRelationship(const std::string& relsXml, const std::string& type, const std::string& target,
                            std::string& newId) {
    std::set<std::string> taken;
    for (const auto& relationship : ReadRelationships(relsXml)) taken.insert(relationship.id);
    for (int n = 1;; ++n) {
        newId = "rId" + std::to_string(n);
        if (!taken.count(newId)) break;
    }
    auto root = xml::FindRootTag(relsXml);
    if (!root) throw Malformed("of relationships");
    const std::string element = "<" + root->Prefix() + "Relationship Id=\"" + newId + "\" Type=\"" +
                                xml::Escape(type) + "\" Target=\"" + xml::Escape(target) + "\"/>";
    return InsertBeforeRootEnd(relsXml, element, "of relationships");
}

std::string RemoveRelationship(const std::string& relsXml, const std::string& id) {
    return RemoveElements(relsXml, "Relationship", [&](const std::string& text, const xml::StartTag& tag) {
        return xml::Attribute(text, tag, "Id").value_or("") == id;
    });
}

std::string NewRelationshipsPart() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>";
}

std::string RelationshipsPartOf(const std::string& partName) {
    auto slash = partName.rfind('/');
    std::string folder = slash == std::string::npos ? "" : partName.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? partName : partName.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

std::string ResolveTarget(const std::string& sourcePart, const std::string& target) {
    std::string path;
    if (!target.empty() && target[0] == '/') {
        path = target.substr(1);
    } else {
        auto slash = sourcePart.rfind('/');
        path = (slash == std::string::npos ? "" : sourcePart.substr(0, slash + 1)) + target;
    }
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        auto end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        std::string piece = path.substr(begin, end - begin);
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

WorkbookPartInfo ReadWorkbookPart(const std::string& workbookXml) {
    WorkbookPartInfo info;
    if (auto pr = xml::FindStartTag(workbookXml, "workbookPr"))
        info.codeName = xml::Attribute(workbookXml, *pr, "codeName").value_or("");
    std::size_t from = 0;
    while (auto tag = xml::FindStartTag(workbookXml, "sheet", from)) {
        from = tag->end;
        SheetEntry sheet;
        sheet.name = xml::Attribute(workbookXml, *tag, "name").value_or("");
        sheet.relationshipId = xml::AttributeByLocalName(workbookXml, *tag, "id").value_or("");
        info.sheets.push_back(std::move(sheet));
    }
    return info;
}

std::string SetWorkbookCodeName(const std::string& workbookXml, const std::string& codeName) {
    if (auto pr = xml::FindStartTag(workbookXml, "workbookPr"))
        return xml::SetAttribute(workbookXml, *pr, "codeName", codeName);
    auto root = xml::FindRootTag(workbookXml);
    if (!root || root->selfClosing) throw Malformed("xl/workbook.xml");
    // workbookPr follows fileVersion and fileSharing and precedes everything else.
    std::size_t insertAt = root->end;
    for (const char* before : {"fileVersion", "fileSharing"}) {
        if (auto tag = xml::FindStartTag(workbookXml, before, root->end)) {
            if (auto end = xml::ElementEnd(workbookXml, *tag)) insertAt = std::max(insertAt, *end);
        }
    }
    const std::string element = "<" + root->Prefix() + "workbookPr codeName=\"" + xml::Escape(codeName) + "\"/>";
    return workbookXml.substr(0, insertAt) + element + workbookXml.substr(insertAt);
}

std::string SheetCodeName(const std::string& sheetXml) {
    auto pr = xml::FindStartTag(sheetXml, "sheetPr");
    return pr ? xml::Attribute(sheetXml, *pr, "codeName").value_or("") : "";
}

std::string SetSheetCodeName(const std::string& sheetXml, const std::string& codeName) {
    if (auto pr = xml::FindStartTag(sheetXml, "sheetPr")) return xml::SetAttribute(sheetXml, *pr, "codeName", codeName);
    auto root = xml::FindRootTag(sheetXml);
    if (!root || root->selfClosing) throw Malformed("of a sheet");
    // sheetPr is the first child of a worksheet or chartsheet.
    const std::string element = "<" + root->Prefix() + "sheetPr codeName=\"" + xml::Escape(codeName) + "\"/>";
    return sheetXml.substr(0, root->end) + element + sheetXml.substr(root->end);
}

}  // namespace tolvarin::excelfile::ooxml
