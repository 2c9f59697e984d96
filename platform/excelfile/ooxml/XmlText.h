#pragma once
// Just enough XML for the package parts the engine touches: finding a start tag,
// reading its attributes and changing one attribute or inserting one element as
// text, so that every other byte of the part stays exactly as the writer made it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvarin::excelfile::ooxml::xml {

struct StartTag {
    std::size_t begin = 0;   // the '<'
    std::size_t end = 0;     // one past the '>'
    std::string qualifiedName;
    bool selfClosing = false;

    std::string Prefix() const;  // "x:" for <x:workbook>, "" without a prefix
};

// The first element start tag whose local name is localName at or after from.
// Comments, processing instructions, CDATA and end tags are skipped.
std::optional<StartTag> FindStartTag(const std::string& text, const std::string& localName, std::size_t from = 0);
// The document element.
std::optional<StartTag> FindRootTag(const std::string& text);
// One past the end of the element that starts with tag (its own end for <a/>).
std::optional<std::size_t> ElementEnd(const std::string& text, const StartTag& tag);

// Attributes in written order, values unescaped.
std::vector<std::pair<std::string, std::string>> Attributes(const std::string& text, const StartTag& tag);
std::optional<std::string> Attribute(const std::string& text, const StartTag& tag, const std::string& name);
// The value of the attribute whose local name is localName, whatever its prefix.
std::optional<std::string> AttributeByLocalName(const std::string& text, const StartTag& tag,
                                                const std::string& localName);

// Changes the value of an attribute in place, or adds it right after the tag's name.
std::string SetAttribute(const std::string& text, const StartTag& tag, const std::string& name,
                         const std::string& value);

std::string Escape(const std::string& value);
std::string Unescape(const std::string& value);

}  // namespace tolvarin::excelfile::ooxml::xml
