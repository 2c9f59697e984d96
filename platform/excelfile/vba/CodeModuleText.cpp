#include "platform/excelfile/vba/CodeModuleText.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "platform/Failure.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::vba {

namespace {

// A key that two names the editor takes for the same always share: ASCII letters
// in one case, every other code point as one placeholder (the editor's comparison
// folds a letter to one letter of the same script). Names under one key are then
// told apart by the comparison itself.
std::string NameKey(const std::string& name, int kind) {
    std::string key(1, static_cast<char>('0' + kind));
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            key += static_cast<char>(std::toupper(byte));
        else if ((byte & 0xC0) != 0x80)
            key += '\x80';  // the lead byte of a code point
    }
    return key;
}

}  // namespace

CodeModuleText::CodeModuleText(std::string code) : code_(std::move(code)) {
    lines_ = SplitLines(code_);
    parse();
}

void CodeModuleText::parse() {
    outline_ = OutlineModule(lines_);
    byName_.clear();
    for (std::size_t i = 0; i < outline_.procedures.size(); ++i) {
        const ProcedureSpan& p = outline_.procedures[i];
        byName_[NameKey(p.name, p.kind)].push_back(i);
    }
}

long CodeModuleText::CountOfDeclarationLines() const { return outline_.declarationLines; }

long CodeModuleText::CountOfLines() const { return static_cast<long>(lines_.size()); }

std::string CodeModuleText::ProcOfLine(long line, int& kind) const {
    if (line < 1 || line > CountOfLines())
        throw Failure(errors::kInvalidProcedureCall, "Line " + std::to_string(line) + " is not in the module.");
    // Procedures follow one another without gaps, so the one that starts last at
    // or before the line is the only one that can hold it.
    const auto& procedures = outline_.procedures;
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
    const auto candidates = byName_.find(NameKey(name, kind));
    if (candidates != byName_.end())
        for (const std::size_t i : candidates->second)
            if (text::SameVbaName(outline_.procedures[i].name, name)) return outline_.procedures[i];
    throw Failure(errors::kProcedureNotDefined, "Sub or Function not defined: \"" + name + "\".");
}

long CodeModuleText::ProcBodyLine(const std::string& name, int kind) const { return Find(name, kind).bodyLine; }

long CodeModuleText::ProcStartLine(const std::string& name, int kind) const { return Find(name, kind).startLine; }

long CodeModuleText::ProcCountLines(const std::string& name, int kind) const {
    const ProcedureSpan& p = Find(name, kind);
    return p.lastLine - p.startLine + 1;
}

std::string CodeModuleText::Lines(long startLine, long count) const {
    if (startLine < 1 || count < 0)
        throw Failure(errors::kInvalidProcedureCall,
                      "Lines " + std::to_string(startLine) + " to " + std::to_string(startLine + count - 1) +
                          " are not in the module.");
    std::string out;
    for (long line = startLine; line < startLine + count && line <= CountOfLines(); ++line) {
        if (line > startLine) out += "\r\n";
        out += lines_[static_cast<std::size_t>(line - 1)];
    }
    return out;
}

void CodeModuleText::AddFromString(const std::string& text) {
    const std::vector<std::string> added = SplitLines(text);
    if (added.empty()) return;
    const std::size_t at =
        outline_.procedures.empty() ? lines_.size() : static_cast<std::size_t>(outline_.declarationLines);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    linesChanged();
}

void CodeModuleText::DeleteLines(long startLine, long count) {
    if (startLine < 1 || count < 0 || count > CountOfLines() - startLine + 1)
        throw Failure(errors::kInvalidProcedureCall,
                      "Lines " + std::to_string(startLine) + " to " + std::to_string(startLine + count - 1) +
                          " are not all in the module, which has " + std::to_string(CountOfLines()) + " lines.");
    const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(startLine - 1);
    lines_.erase(first, first + static_cast<std::ptrdiff_t>(count));
    linesChanged();
}

void CodeModuleText::InsertLines(long line, const std::string& text) {
    if (line < 1)
        throw Failure(errors::kInvalidProcedureCall, "Line " + std::to_string(line) + " is not in the module.");
    const std::vector<std::string> added = SplitLines(text);
    if (added.empty()) return;
    const std::size_t at = std::min(static_cast<std::size_t>(line - 1), lines_.size());
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    linesChanged();
}

void CodeModuleText::linesChanged() {
    code_.clear();
    for (const std::string& line : lines_) code_ += line + "\r\n";
    parse();
}

const std::string& CodeModuleText::Code() const { return code_; }

const std::vector<ProcedureSpan>& CodeModuleText::Procedures() const { return outline_.procedures; }

}  // namespace tolvarin::excelfile::vba
