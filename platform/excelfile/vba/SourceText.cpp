/*
 * Converts between a module's stored source and the text the editor shows. NormalizeLineEnds turns
 * every line end into CR LF, and EditorText drops the Attribute lines in one pass over the raw
 * source. MergeSource normalizes both texts and splits them into lines. It finds the shown lines
 * that are unchanged at the start and at the end, and puts each Attribute line of the original
 * back only where it stood within those unchanged runs.
 */
#include "platform/excelfile/vba/SourceText.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/excelfile/vba/SourceGrammar.h"

namespace tolvarin::excelfile::vba {

namespace {

// Lines of CR LF text, plus whether a final CR LF ended the last one.
struct Split {
    std::vector<std::string> lines;
    bool endsWithLineEnd = false;
};

Split SplitLines(const std::string& normalized) {
    Split s;
    std::size_t start = 0;
    while (start < normalized.size()) {
        const std::size_t end = normalized.find("\r\n", start);
        if (end == std::string::npos) {
            s.lines.push_back(normalized.substr(start));
            return s;
        }
        s.lines.push_back(normalized.substr(start, end - start));
        start = end + 2;
    }
    // Reached only when the text ended in CR LF, since a last line without one returns above;
    // empty text gives no lines and false.
    s.endsWithLineEnd = !s.lines.empty();
    return s;
}

std::string Join(const std::vector<std::string>& lines, bool endsWithLineEnd) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || endsWithLineEnd) out += "\r\n";
    }
    return out;
}

}  // namespace

std::string NormalizeLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // A CR LF pair is one line end, so its LF is skipped.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// One pass over the source as it is: a module's text may be as large as the
// workbook allows, and a normalized copy beside it would be one more of its size.
std::string EditorText(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    // Whether the text kept so far ends in a line end that belongs to a shown line.
    bool pendingLineEnd = false;
    std::size_t start = 0;
    while (start < source.size()) {
        const std::size_t end = LineEndFrom(source, start);
        const bool hasLineEnd = end < source.size();
        if (!IsAttributeLine(source.substr(start, end - start))) {
            // A kept line's end is written only once another shown line follows or the text ends,
            // so dropping an Attribute line never doubles a line end.
            if (pendingLineEnd) out += "\r\n";
            out.append(source, start, end - start);
            pendingLineEnd = hasLineEnd;
        }
        if (!hasLineEnd) break;
        start = end + 1;
        // CR then LF is one line end; a lone CR or LF is one too.
        if (source[end] == '\r' && start < source.size() && source[start] == '\n') ++start;
    }
    if (pendingLineEnd) out += "\r\n";
    return out;
}

std::string MergeSource(const std::string& originalSource, const std::string& newText) {
    const Split original = SplitLines(NormalizeLineEnds(originalSource));
    const Split changed = SplitLines(NormalizeLineEnds(newText));

    // Each Attribute line, with the number of shown lines before it.
    std::vector<std::string> shown;
    std::vector<std::pair<std::size_t, std::string>> attributes;
    for (const std::string& line : original.lines) {
        if (IsAttributeLine(line))
            attributes.emplace_back(shown.size(), line);
        else
            shown.push_back(line);
    }

    const std::vector<std::string>& now = changed.lines;
    // The unchanged prefix and suffix never overlap: the suffix search stops at limit - prefix.
    // With shown A B C and new A X C, prefix and suffix are each 1.
    const std::size_t limit = std::min(shown.size(), now.size());
    std::size_t prefix = 0;
    while (prefix < limit && shown[prefix] == now[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < limit - prefix && shown[shown.size() - 1 - suffix] == now[now.size() - 1 - suffix]) ++suffix;

    // before[i] holds the Attribute lines that go above new line i; the last slot holds those
    // after the final line.
    std::vector<std::vector<std::string>> before(now.size() + 1);
    for (const auto& [at, line] : attributes) {
        // An attribute after the unchanged suffix's start moves by the change in line count: with
        // 3 shown lines, 5 new ones and a suffix of 1, an attribute at 2 lands in before[4].
        if (at <= prefix)
            before[at].push_back(line);
        else if (at >= shown.size() - suffix)
            before[at + now.size() - shown.size()].push_back(line);
        // Attributes inside the replaced lines go with them.
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i <= now.size(); ++i) {
        lines.insert(lines.end(), before[i].begin(), before[i].end());
        if (i < now.size()) lines.push_back(now[i]);
    }
    const bool trailingAttributes = !before[now.size()].empty();
    // Each trailing Attribute line needs its own line end, so the final CR LF stays when
    // attributes end the text.
    return Join(lines, changed.endsWithLineEnd || trailingAttributes || now.empty());
}

}  // namespace tolvarin::excelfile::vba
