#include "platform/excelfile/ooxml/XmlText.h"

#include <cstdint>

#include "platform/excelfile/Utf8.h"

namespace tolvarin::excelfile::ooxml::xml {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool EndsName(char c) { return IsSpace(c) || c == '/' || c == '>'; }

std::string LocalName(const std::string& qualified) {
    auto colon = qualified.find(':');
    return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
}

// Skips markup that is not an element tag; returns npos when the text ends.
std::size_t SkipSpecial(const std::string& text, std::size_t at) {
    if (text.compare(at, 4, "<!--") == 0) {
        auto end = text.find("-->", at + 4);
        return end == std::string::npos ? std::string::npos : end + 3;
    }
    if (text.compare(at, 9, "<![CDATA[") == 0) {
        auto end = text.find("]]>", at + 9);
        return end == std::string::npos ? std::string::npos : end + 3;
    }
    if (text.compare(at, 2, "<?") == 0) {
        auto end = text.find("?>", at + 2);
        return end == std::string::npos ? std::string::npos : end + 2;
    }
    auto end = text.find('>', at);
    return end == std::string::npos ? std::string::npos : end + 1;
}

// Reads the start tag at text[at] == '<'; the tag's end respects quoted values.
std::optional<StartTag> ReadStartTag(const std::string& text, std::size_t at) {
    StartTag tag;
    tag.begin = at;
    std::size_t i = at + 1;
    while (i < text.size() && !EndsName(text[i])) ++i;
    tag.qualifiedName = text.substr(at + 1, i - at - 1);
    char quote = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            tag.end = i + 1;
            tag.selfClosing = text[i - 1] == '/';
            return tag;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string StartTag::Prefix() const {
    auto colon = qualifiedName.find(':');
    return colon == std::string::npos ? "" : qualifiedName.substr(0, colon + 1);
}

std::optional<StartTag> FindStartTag(const std::string& text, const std::string& localName, std::size_t from) {
    std::size_t at = text.find('<', from);
    while (at != std::string::npos && at + 1 < text.size()) {
        char next = text[at + 1];
        if (next == '!' || next == '?' || next == '/') {
            std::size_t after = SkipSpecial(text, at);
            if (after == std::string::npos) return std::nullopt;
            at = text.find('<', after);
            continue;
        }
        auto tag = ReadStartTag(text, at);
        if (!tag) return std::nullopt;
        if (localName.empty() || LocalName(tag->qualifiedName) == localName) return tag;
        at = text.find('<', tag->end);
    }
    return std::nullopt;
}

std::optional<StartTag> FindRootTag(const std::string& text) { return FindStartTag(text, ""); }

std::optional<std::size_t> ElementEnd(const std::string& text, const StartTag& tag) {
    if (tag.selfClosing) return tag.end;
    // Elements of one name do not nest in the parts we edit.
    const std::string close = "</" + tag.qualifiedName;
    std::size_t at = text.find(close, tag.end);
    while (at != std::string::npos) {
        std::size_t after = at + close.size();
        while (after < text.size() && IsSpace(text[after])) ++after;
        if (after < text.size() && text[after] == '>') return after + 1;
        at = text.find(close, at + 1);
    }
    return std::nullopt;
}

namespace {

// Where each attribute of a start tag stands: its name and its raw value's span.
struct AttributeSpan {
    std::string name;
    std::size_t valueBegin;
    std::size_t valueEnd;
};

std::vector<AttributeSpan> AttributeSpans(const std::string& text, const StartTag& tag) {
    std::vector<AttributeSpan> result;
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
        if (valueEnd == std::string::npos || valueEnd > stop) break;
        result.push_back({std::move(name), i, valueEnd});
        i = valueEnd + 1;
    }
    return result;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> Attributes(const std::string& text, const StartTag& tag) {
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& span : AttributeSpans(text, tag))
        result.emplace_back(span.name, Unescape(text.substr(span.valueBegin, span.valueEnd - span.valueBegin)));
    return result;
}

std::optional<std::string> Attribute(const std::string& text, const StartTag& tag, const std::string& name) {
    for (auto& [key, value] : Attributes(text, tag))
        if (key == name) return value;
    return std::nullopt;
}

std::optional<std::string> AttributeByLocalName(const std::string& text, const StartTag& tag,
                                                const std::string& localName) {
    for (auto& [key, value] : Attributes(text, tag))
        if (LocalName(key) == localName && key.rfind("xmlns", 0) != 0) return value;
    return std::nullopt;
}

std::string SetAttribute(const std::string& text, const StartTag& tag, const std::string& name,
                         const std::string& value) {
    const std::string escaped = Escape(value);
    for (const auto& span : AttributeSpans(text, tag))
        if (span.name == name) return text.substr(0, span.valueBegin) + escaped + text.substr(span.valueEnd);
    const std::size_t insertAt = tag.begin + 1 + tag.qualifiedName.size();
    return text.substr(0, insertAt) + " " + name + "=\"" + escaped + "\"" + text.substr(insertAt);
}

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


std::string Unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '&') {
            out += value[i];
            continue;
        }
        std::size_t semi = value.find(';', i);
        if (semi == std::string::npos || semi - i > 10) {
            out += value[i];
            continue;
        }
        std::string entity = value.substr(i + 1, semi - i - 1);
        if (entity == "amp") out += '&';
        else if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            try {
                std::uint32_t code = entity[1] == 'x' ? std::stoul(entity.substr(2), nullptr, 16)
                                                      : std::stoul(entity.substr(1));
                AppendUtf8(out, code);
            } catch (...) {
                out += value.substr(i, semi - i + 1);
            }
        } else {
            out += value.substr(i, semi - i + 1);
        }
        i = semi;
    }
    return out;
}

}  // namespace tolvarin::excelfile::ooxml::xml
