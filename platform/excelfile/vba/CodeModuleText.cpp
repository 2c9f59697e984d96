/*
 * Keeps a module's code as one string and answers line and procedure queries over it. A line is
 * found through a sparse index of every 64th line start plus the last line found, so reading lines
 * in order costs one step each. Procedure queries build, on first use, the grammar's outline of
 * SplitLines(code_) and a map from kind and name key to the first procedure with that key. Every
 * edit goes through Replace, which rewrites the whole text with CR LF line ends and calls
 * IndexLines. IndexLines clears the cached line and the outline, so no query sees stale offsets or
 * procedures.
 */
#include "platform/excelfile/vba/CodeModuleText.h"

#include <algorithm>
#include <iterator>

#include "platform/Failure.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/vba/SourceText.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::vba {

namespace {

// A procedure's kind and the key its name is hashed under, the key made by the
// same folding as the editor's comparison of names (text::VbaNameKey): a letter
// that upper-cases to an ASCII one (the dotless i to I) is found under it.
std::string NameKey(const std::string& name, int kind) {
    // The kind digit comes first, so a Property Get and a Property Let with one name (kinds 3 and
    // 1) get keys starting '3' and '1' and both stay in the map.
    return static_cast<char>('0' + kind) + text::VbaNameKey(name);
}

}  // namespace

CodeModuleText::CodeModuleText(std::string code) : code_(std::move(code)) { IndexLines(); }

constexpr std::size_t kLinesPerMark = 64;

// Lines end as SplitLines ends them: CR LF, a lone CR or a lone LF; a final line
// end starts no new line.
std::size_t CodeModuleText::NextLineStart(std::size_t start) const {
    // LineEndFrom gives the offset of the line's end character, or code_.size() when the line has
    // none; that size is returned as is, which ends the loops calling this. For "a\r\nb" from 0
    // the end is 1 and the next start is 3.
    const std::size_t end = LineEndFrom(code_, start);
    if (end == code_.size()) return end;
    std::size_t next = end + 1;
    if (code_[end] == '\r' && next < code_.size() && code_[next] == '\n') ++next;
    return next;
}

void CodeModuleText::IndexLines() {
    marks_.clear();
    lineCount_ = 0;
    // A trailing line end leaves start equal to code_.size(), so "a\n" counts one line and empty
    // code counts none.
    for (std::size_t start = 0; start < code_.size(); start = NextLineStart(start)) {
        if (lineCount_ % kLinesPerMark == 0) marks_.push_back(start);
        ++lineCount_;
    }
    // Offsets into the old text would mislead LineStart, and the outline was made from that text,
    // so both are dropped.
    lastLine_ = lastStart_ = 0;
    outline_.reset();
}

std::size_t CodeModuleText::LineStart(std::size_t index) const {
    std::size_t line = index / kLinesPerMark * kLinesPerMark;
    std::size_t start = marks_[index / kLinesPerMark];
    // Callers pass an index below lineCount_, so its mark exists. The last line found is used only
    // when it lies past the mark and not beyond the index: after reading index 69, index 70 takes
    // one step rather than six from the mark at 64.
    if (lastLine_ <= index && lastLine_ > line) {
        line = lastLine_;
        start = lastStart_;
    }
    for (; line < index; ++line) start = NextLineStart(start);
    lastLine_ = index;
    lastStart_ = start;
    return start;
}

std::string_view CodeModuleText::LineAt(std::size_t start) const {
    return std::string_view(code_).substr(start, LineEndFrom(code_, start) - start);
}

const CodeModuleText::Outline& CodeModuleText::Outlined() const {
    // Built once, through the mutable member, on the first procedure query; IndexLines resets it
    // after every edit.
    if (!outline_) {
        Outline outline;
        outline.module = OutlineModule(SplitLines(code_));
        for (std::size_t i = 0; i < outline.module.procedures.size(); ++i) {
            const ProcedureSpan& p = outline.module.procedures[i];
            // emplace leaves an existing key alone, so a later procedure with the same kind and
            // key stays out of the map.
            outline.byName.emplace(NameKey(p.name, p.kind), i);  // the first of a name
        }
        outline_ = std::move(outline);
    }
    return *outline_;
}

long CodeModuleText::CountOfDeclarationLines() const { return Outlined().module.declarationLines; }

long CodeModuleText::CountOfLines() const { return static_cast<long>(lineCount_); }

std::string CodeModuleText::ProcOfLine(long line, int& kind) const {
    if (line < 1 || line > CountOfLines())
        throw Failure(FailureKind::InvalidCall, {}, "line " + std::to_string(line) + " is not in the module");
    // Procedures follow one another without gaps, so the one that starts last at
    // or before the line is the only one that can hold it.
    const auto& procedures = Outlined().module.procedures;
    const auto after = std::upper_bound(procedures.begin(), procedures.end(), line,
                                        [](long l, const ProcedureSpan& p) { return l < p.startLine; });
    if (after != procedures.begin() && line <= std::prev(after)->lastLine) {
        kind = std::prev(after)->kind;
        return std::prev(after)->name;
    }
    kind = 0;
    return {};
}

const ProcedureSpan& CodeModuleText::Find(const std::string& name, int kind) const {
    const Outline& outline = Outlined();
    const auto candidates = outline.byName.find(NameKey(name, kind));
    if (candidates != outline.byName.end()) return outline.module.procedures[candidates->second];
    throw Failure(FailureKind::NoSuchProcedure, {}, "Sub or Function not defined: \"" + name + "\"");
}

long CodeModuleText::ProcBodyLine(const std::string& name, int kind) const { return Find(name, kind).bodyLine; }

long CodeModuleText::ProcStartLine(const std::string& name, int kind) const { return Find(name, kind).startLine; }

long CodeModuleText::ProcCountLines(const std::string& name, int kind) const {
    const ProcedureSpan& p = Find(name, kind);
    return p.lastLine - p.startLine + 1;
}

std::string CodeModuleText::Lines(long startLine, long count) const {
    if (startLine < 1 || count < 0)
        throw Failure(FailureKind::InvalidCall, {},
                      "lines " + std::to_string(startLine) + " to " + std::to_string(startLine + count - 1) +
                          " are not in the module");
    std::string out;
    // A start past the end or a count of 0 gives an empty string, not a failure.
    if (startLine > CountOfLines() || count == 0) return out;
    std::size_t start = LineStart(static_cast<std::size_t>(startLine - 1));
    for (long line = startLine; line < startLine + count && line <= CountOfLines(); ++line) {
        if (line > startLine) {
            out += "\r\n";
            start = NextLineStart(start);
        }
        out += LineAt(start);
    }
    return out;
}

void CodeModuleText::AddFromString(const std::string& text) {
    const std::vector<std::string> added = SplitLines(text);
    if (added.empty()) return;
    const ModuleOutline& outline = Outlined().module;
    // declarationLines, read as a zero-based index, is the first line after the declarations, so
    // the text lands just before the first procedure. The value is taken before Replace drops the
    // outline that the reference points into.
    const std::size_t at =
        outline.procedures.empty() ? lineCount_ : static_cast<std::size_t>(outline.declarationLines);
    Replace(at, 0, added);
}

void CodeModuleText::DeleteLines(long startLine, long count) {
    // In a 10-line module DeleteLines(9, 2) passes and DeleteLines(9, 3) throws. A count of 0
    // passes and still rewrites the text with CR LF ends.
    if (startLine < 1 || count < 0 || count > CountOfLines() - startLine + 1)
        throw Failure(FailureKind::InvalidCall, {},
                      "lines " + std::to_string(startLine) + " to " + std::to_string(startLine + count - 1) +
                          " are not all in the module, which has " + std::to_string(CountOfLines()) + " lines");
    Replace(static_cast<std::size_t>(startLine - 1), static_cast<std::size_t>(count), {});
}

void CodeModuleText::InsertLines(long line, const std::string& text) {
    if (line < 1)
        throw Failure(FailureKind::InvalidCall, {}, "line " + std::to_string(line) + " is not in the module");
    const std::vector<std::string> added = SplitLines(text);
    if (added.empty()) return;
    // A line past the end is clamped to lineCount_, which Replace treats as the end.
    Replace(std::min(static_cast<std::size_t>(line - 1), lineCount_), 0, added);
}

void CodeModuleText::Replace(std::size_t at, std::size_t removed, const std::vector<std::string>& inserted) {
    std::string code;
    // The extra room covers a second line-end byte on every line, as a lone CR or LF becomes CR
    // LF.
    code.reserve(code_.size() + 2 * lineCount_);
    std::size_t start = 0;
    // The loop runs once past the last line so that at == lineCount_ can append; the break stops
    // it before reading a line that does not exist. Replacing line index 1 of a, b, c with x gives
    // a\r\nx\r\nc\r\n.
    for (std::size_t line = 0; line <= lineCount_; ++line) {
        if (line == at)
            for (const std::string& added : inserted) code.append(added).append("\r\n");
        if (line == lineCount_) break;
        if (line < at || line >= at + removed) code.append(LineAt(start)).append("\r\n");
        start = NextLineStart(start);
    }
    code_ = std::move(code);
    IndexLines();
}

const std::string& CodeModuleText::Code() const { return code_; }

// This forces the outline, so it counts as a procedure query.
const std::vector<ProcedureSpan>& CodeModuleText::Procedures() const { return Outlined().module.procedures; }

}  // namespace tolvarin::excelfile::vba
