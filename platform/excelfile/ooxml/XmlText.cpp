/*
 * Locates elements in XML text with expat and reports each one as a StartTag holding its byte
 * spans, namespace-split name, prefix, depth and decoded attributes. The spans come from expat's
 * byte positions, which is what lets the package editors splice strings in place. FindElements
 * collects named elements and stops once enough have been found and closed. TopLevelTags collects
 * the root and its children until a predicate accepts one, and it can work on a head of the text
 * cut off anywhere. SetAttribute and Escape write values back into a start tag without touching
 * the other bytes.
 */
#include "platform/excelfile/ooxml/XmlText.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/Failure.h"

namespace tolvarin::excelfile::ooxml::xml {

namespace {

// Between a namespace URI and a local name in the names expat reports. A URI
// cannot hold a space.
constexpr char kNamespaceSeparator = ' ';
// expat takes its input in pieces whose length fits an int.
constexpr std::size_t kLargestPiece = std::size_t{1} << 26;

// The XML whitespace characters.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// In a raw start tag, the qualified name ends at whitespace, '/' or '>'.
bool EndsName(char c) { return IsSpace(c) || c == '/' || c == '>'; }

Name SplitName(const char* reported) {
    const std::string text(reported);
    const auto space = text.find(kNamespaceSeparator);
    // A name in no namespace is reported without the separator, so it gets an empty URI.
    if (space == std::string::npos) return {"", text};
    return {text.substr(0, space), text.substr(space + 1)};
}

// State shared by the expat handlers of FindElements through the parser's user data.
struct Search {
    XML_Parser parser = nullptr;
    const std::string* text = nullptr;
    const std::vector<Name>* names = nullptr;
    // Once this many elements are found, no more are recorded.
    std::size_t limit = 0;
    std::vector<StartTag> found;
    // A stack parallel to the element nesting; its size at a start tag is that tag's depth, so the
    // root has depth 0.
    std::vector<std::size_t> open;  // for each open element: its index in found, or npos
    std::size_t unclosed = 0;       // found elements whose end tag is still to come

    bool Wanted(const Name& name) const {
        // An empty list asks for every element, which is how RootElement takes the first one.
        if (names->empty()) return true;
        return std::any_of(names->begin(), names->end(), [&](const Name& n) {
            return n.localName == name.localName && n.namespaceUri == name.namespaceUri;
        });
    }
};

// The start tag expat has just read, with the bytes it spans in `text`.
StartTag ReadStartTag(XML_Parser parser, const std::string& text, const Name& name, const XML_Char** attributes,
                      int depth) {
    StartTag tag;
    // Inside a start handler, expat's current event is the start tag itself, so its index and
    // count give the tag's byte span.
    tag.begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser));
    tag.end = tag.begin + static_cast<std::size_t>(XML_GetCurrentByteCount(parser));
    std::size_t nameEnd = tag.begin + 1;
    while (nameEnd < tag.end && !EndsName(text[nameEnd])) ++nameEnd;
    tag.qualifiedName = text.substr(tag.begin + 1, nameEnd - tag.begin - 1);
    // An empty-element tag ends in "/>".
    tag.selfClosing = tag.end >= 2 && text[tag.end - 2] == '/';
    tag.depth = depth;
    tag.name = name;
    // expat gives the attributes as name/value pairs ending in a null, with values already decoded
    // and namespaced names as "uri name".
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) tag.attributes.emplace_back(a[0], a[1]);
    return tag;
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& search = *static_cast<Search*>(data);
    const Name split = SplitName(name);
    // Elements not recorded still get a stack entry, so that OnEnd pops in step.
    if (search.found.size() >= search.limit || !search.Wanted(split)) {
        search.open.push_back(std::string::npos);
        return;
    }
    StartTag tag = ReadStartTag(search.parser, *search.text, split, attributes, static_cast<int>(search.open.size()));
    search.open.push_back(search.found.size());
    search.found.push_back(std::move(tag));
    ++search.unclosed;
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
    auto& search = *static_cast<Search*>(data);
    const std::size_t index = search.open.back();
    search.open.pop_back();
    if (index == std::string::npos) return;
    StartTag& tag = search.found[index];
    // An empty-element tag ends where it starts; its end has no bytes of its own.
    const auto count = static_cast<std::size_t>(XML_GetCurrentByteCount(search.parser));
    // Otherwise the end event spans the end tag, so elementEnd points just past it.
    tag.elementEnd = count == 0 ? tag.end : static_cast<std::size_t>(XML_GetCurrentByteIndex(search.parser)) + count;
    // Parsing stops only when the limit is reached and every recorded element has closed, so each
    // returned tag has its elementEnd. With a limit of 1 on the root this means the whole document
    // is read.
    if (--search.unclosed == 0 && search.found.size() >= search.limit) XML_StopParser(search.parser, XML_FALSE);
}

Failure Malformed(const std::string& what, const std::string& why) {
    return Failure(FailureKind::Damaged, {}, "the package part " + what + " is not well formed (" + why + ")");
}

using Parser = std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)>;

// The parts are UTF-8, and the byte positions expat reports are what the splices
// rely on; a part in another encoding is refused, never misread.
Parser MakeParser(const std::string& what) {
    // The encoding is forced to UTF-8, whatever the XML declaration says.
    Parser parser(XML_ParserCreateNS("UTF-8", kNamespaceSeparator), XML_ParserFree);
    if (!parser) throw Failure(FailureKind::OverBudget, {}, "there is not enough memory to read the package part " + what);
    return parser;
}

// Hands expat the text in pieces, the last one final when `whole`; stops early when a
// handler stops the parser. Throws when the text is not well-formed XML.
void Parse(XML_Parser parser, const std::string& text, bool whole, const std::string& what) {
    for (std::size_t at = 0;;) {
        // Pieces are at most kLargestPiece bytes, so the int cast cannot overflow; an empty text
        // is one empty piece, which is also the last.
        const std::size_t piece = std::min(kLargestPiece, text.size() - at);
        const bool last = at + piece == text.size();
        // With `whole` false no piece is final, so expat does not report elements left unclosed at
        // the end of a cut-off head.
        if (XML_Parse(parser, text.data() + at, static_cast<int>(piece), whole && last) != XML_STATUS_OK) {
            // Aborted means a handler called XML_StopParser on purpose, so it is no failure.
            if (XML_GetErrorCode(parser) == XML_ERROR_ABORTED) return;
            throw Malformed(what, std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                                      std::to_string(XML_GetCurrentLineNumber(parser)));
        }
        at += piece;
        if (last) return;
    }
}

struct TopLevelSearch {
    XML_Parser parser = nullptr;
    const std::string* text = nullptr;
    // Called on each child of the root; returning true ends the search at that child.
    const std::function<bool(const StartTag&)>* enough = nullptr;
    std::vector<StartTag> found;
    int depth = 0;
    // Set once `enough` accepts a tag; later start events are ignored in case expat delivers any.
    bool accepted = false;
};

void XMLCALL OnTopLevelStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& search = *static_cast<TopLevelSearch*>(data);
    // Depth is counted for every element, including the deeper ones not collected, so that
    // OnTopLevelEnd keeps it balanced.
    const int depth = search.depth++;
    if (depth > 1 || search.accepted) return;
    search.found.push_back(ReadStartTag(search.parser, *search.text, SplitName(name), attributes, depth));
    // The root itself is never offered to `enough`, only its children.
    if (depth == 1 && (*search.enough)(search.found.back())) {
        search.accepted = true;
        XML_StopParser(search.parser, XML_FALSE);
    }
}

void XMLCALL OnTopLevelEnd(void* data, const XML_Char*) { --static_cast<TopLevelSearch*>(data)->depth; }

}  // namespace

std::string StartTag::Prefix() const {
    auto colon = qualifiedName.find(':');
    // Example: "x:Types" gives "x:", and "Types" gives "".
    return colon == std::string::npos ? "" : qualifiedName.substr(0, colon + 1);
}

std::vector<StartTag> FindElements(const std::string& text, const std::vector<Name>& names, const std::string& what,
                                   std::size_t limit) {
    Parser parser = MakeParser(what);
    Search search;
    search.parser = parser.get();
    search.text = &text;
    search.names = &names;
    search.limit = limit;
    XML_SetUserData(parser.get(), &search);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    // The whole text is parsed unless OnEnd stops the parser early.
    Parse(parser.get(), text, true, what);
    return std::move(search.found);
}

std::optional<std::vector<StartTag>> TopLevelTags(const std::string& text, bool whole, const std::string& what,
                                                  const std::function<bool(const StartTag&)>& enough) {
    Parser parser = MakeParser(what);
    TopLevelSearch search;
    search.parser = parser.get();
    search.text = &text;
    search.enough = &enough;
    XML_SetUserData(parser.get(), &search);
    XML_SetElementHandler(parser.get(), OnTopLevelStart, OnTopLevelEnd);
    Parse(parser.get(), text, whole, what);
    // A cut-off head in which no accepted tag appeared settles nothing; with `whole` the tags seen
    // so far are returned even if none was accepted.
    if (!search.accepted && !whole) return std::nullopt;
    return std::move(search.found);
}

std::optional<StartTag> FindElement(const std::string& text, const std::vector<Name>& names, const std::string& what) {
    auto found = FindElements(text, names, what, 1);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

StartTag RootElement(const std::string& text, const std::string& what) {
    // With no names wanted and a limit of 1, the first element found is the document element.
    auto root = FindElement(text, {}, what);
    if (!root) throw Malformed(what, "it has no document element");
    return std::move(*root);
}

std::optional<std::string> Attribute(const StartTag& tag, const std::string& localName, const std::string& namespaceUri) {
    // Builds the key in expat's "uri name" form; an empty namespaceUri matches only attributes
    // with no namespace, which include unprefixed ones.
    const std::string wanted = namespaceUri.empty() ? localName : namespaceUri + kNamespaceSeparator + localName;
    for (const auto& [name, value] : tag.attributes)
        if (name == wanted) return value;
    return std::nullopt;
}

namespace {

// Where each attribute of a start tag stands: its name as written and its raw value's span.
struct AttributeSpan {
    std::string name;
    std::size_t valueBegin;
    std::size_t valueEnd;
};

// The tag is well-formed (expat read it), so names, '=' and quotes are where the
// grammar puts them.
std::vector<AttributeSpan> AttributeSpans(const std::string& text, const StartTag& tag) {
    std::vector<AttributeSpan> result;
    // The scan starts just after the element name and stops before the tag's closing '>'.
    std::size_t i = tag.begin + 1 + tag.qualifiedName.size();
    const std::size_t stop = tag.end - 1;
    while (i < stop) {
        while (i < stop && (IsSpace(text[i]) || text[i] == '/')) ++i;
        std::size_t nameBegin = i;
        while (i < stop && text[i] != '=' && !IsSpace(text[i])) ++i;
        std::string name = text.substr(nameBegin, i - nameBegin);
        while (i < stop && IsSpace(text[i])) ++i;
        if (i >= stop || text[i] != '=') break;
        ++i;
        while (i < stop && IsSpace(text[i])) ++i;
        if (i >= stop || (text[i] != '"' && text[i] != '\'')) break;
        char quote = text[i++];
        std::size_t valueEnd = text.find(quote, i);
        // The value ends at the next matching quote inside the tag; the span is of the raw value,
        // entities still encoded.
        if (valueEnd == std::string::npos || valueEnd > stop) break;
        result.push_back({std::move(name), i, valueEnd});
        i = valueEnd + 1;
    }
    return result;
}

}  // namespace

std::string SetAttribute(const std::string& text, const StartTag& tag, const std::string& name,
                         const std::string& value) {
    const std::string escaped = Escape(value);
    for (const auto& span : AttributeSpans(text, tag))
        if (span.name == name) return text.substr(0, span.valueBegin) + escaped + text.substr(span.valueEnd);
    const std::size_t insertAt = tag.begin + 1 + tag.qualifiedName.size();
    // A missing attribute is inserted right after the element name: "<sheetPr>" becomes "<sheetPr
    // codeName=\"X\">".
    return text.substr(0, insertAt) + " " + name + "=\"" + escaped + "\"" + text.substr(insertAt);
}

// Escapes the five predefined entities, so the result can sit inside either kind of quote.
std::string Escape(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace tolvarin::excelfile::ooxml::xml
