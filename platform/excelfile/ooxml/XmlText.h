#pragma once
// Just enough XML for the package parts the engine touches. Elements are found by
// their namespace and local name, as a namespace-aware parser (expat) reports
// them, together with the exact bytes of their start and end tags; changes are
// spliced into the text there, so that every other byte of the part stays
// exactly as the writer made it.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvarin::excelfile::ooxml::xml {

// An element name: the namespace URI its prefix (or the default namespace)
// stands for, and its local name.
struct Name {
    std::string namespaceUri;
    std::string localName;
};

struct StartTag {
    std::size_t begin = 0;       // the '<'
    std::size_t end = 0;         // one past the start tag's '>'
    std::size_t elementEnd = 0;  // one past the end tag's '>' (== end for <a/>)
    int depth = 0;               // 0 for the document element
    std::string qualifiedName;   // as written, "x:workbook"
    bool selfClosing = false;
    Name name;
    // Attribute values unescaped; names are "uri local" for an attribute with a
    // prefix and the plain name without one.
    std::vector<std::pair<std::string, std::string>> attributes;

    std::string Prefix() const;  // "x:" for <x:workbook>, "" without a prefix
};

// Every element with one of `names`, in document order (every element when
// `names` is empty), at most `limit` of them. Throws Failure naming `what` when
// the text is not well-formed XML (up to the last element returned).
std::vector<StartTag> FindElements(const std::string& text, const std::vector<Name>& names, const std::string& what,
                                   std::size_t limit = static_cast<std::size_t>(-1));
std::optional<StartTag> FindElement(const std::string& text, const std::vector<Name>& names, const std::string& what);
// The document element; throws like FindElements, and when there is none.
StartTag RootElement(const std::string& text, const std::string& what);
// The document element and its children, in document order, read from the start
// of a part until `enough` accepts a child, which is the last one returned. `text`
// is the whole part, or (whole false) only its first bytes: nullopt when those end
// before `enough` accepted a child. Of a whole part that `enough` never accepts,
// every child. Throws like FindElements.
std::optional<std::vector<StartTag>> TopLevelTags(const std::string& text, bool whole, const std::string& what,
                                                  const std::function<bool(const StartTag&)>& enough);

// The value of an attribute without a prefix, or of one in `namespaceUri`.
std::optional<std::string> Attribute(const StartTag& tag, const std::string& localName,
                                     const std::string& namespaceUri = "");

// Changes the value of an attribute without a prefix in place, or adds it right
// after the tag's name.
std::string SetAttribute(const std::string& text, const StartTag& tag, const std::string& name,
                         const std::string& value);

std::string Escape(const std::string& value);

}  // namespace tolvarin::excelfile::ooxml::xml
