#pragma once
// A module's stored source and the text the editor shows: the same lines less the
// Attribute lines, always with CR LF line ends.
#include <string>
#include <string_view>

namespace tolvarin::excelfile::vba {

// Where the line that goes on at `from` ends: its first CR or LF, or the text's
// end. A plain loop: a search for either of two characters calls a function per
// character, and module text is searched through line by line.
inline std::size_t LineEndFrom(std::string_view text, std::size_t from) {
    for (; from < text.size(); ++from)
        if (text[from] == '\r' || text[from] == '\n') return from;
    return text.size();
}

// Every CR LF, lone CR and lone LF becomes CR LF.
std::string NormalizeLineEnds(std::string_view text);

// The source without its Attribute lines, with CR LF line ends; a final line end
// stays only when the last shown line had one.
std::string EditorText(std::string_view source);

// The stored source for a module whose shown text changed: the new text with the
// original's Attribute lines kept where the lines around them are unchanged (the
// header always, those of untouched procedures too).
std::string MergeSource(const std::string& originalSource, const std::string& newText);

}  // namespace tolvarin::excelfile::vba
