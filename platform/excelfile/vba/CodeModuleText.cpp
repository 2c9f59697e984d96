#include "platform/excelfile/vba/CodeModuleText.h"

#include <algorithm>
#include <cctype>

#include "platform/Failure.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/vba/SourceText.h"

namespace tolvarin::excelfile::vba {

namespace {

// The editor's "Sub or Function not defined".
constexpr long kProcedureNotDefined = 35;

std::vector<std::string> SplitCode(const std::string& code) {
    const std::string normalized = NormalizeLineEnds(code);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < normalized.size()) {
        const std::size_t end = normalized.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(normalized.substr(start));
            break;
        }
        lines.push_back(normalized.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string TrimRight(const std::string& s) {
    std::size_t end = s.size();
    while (end > 0 && (IsSpace(s[end - 1]) || s[end - 1] == '\0')) --end;
    return s.substr(0, end);
}

// A physical line that goes on in the next one: it ends in a space and an underscore.
bool Continues(const std::string& line) {
    const std::string t = TrimRight(line);
    return t.size() >= 2 && t.back() == '_' && IsSpace(t[t.size() - 2]);
}

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool SameWord(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; b[i] != 0; ++i)
        if (i >= a.size() || std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size();
}

// A date literal such as #1/2/2003 10:00# (whose colons separate no statements).
std::size_t DateLiteralEnd(const std::string& s, std::size_t hash) {
    const std::size_t close = s.find('#', hash + 1);
    if (close == std::string::npos) return std::string::npos;
    bool digit = false;
    for (std::size_t i = hash + 1; i < close; ++i) {
        const char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
        else if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '/' || c == ':' || c == '-' || c == ' ' ||
                   c == ',' || c == '.'))
            return std::string::npos;
    }
    return digit ? close : std::string::npos;
}

// The leading words of each statement of a logical line; strings, date literals
// and comments hold no words, and colons outside them separate statements.
std::vector<std::vector<std::string>> Statements(const std::string& line) {
    std::vector<std::vector<std::string>> statements(1);
    bool wordsEnded = false;  // after the first non-word token, no more words are collected
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '"') {
            const std::size_t close = line.find('"', i + 1);
            // A doubled quote is a quote inside the string: the scan simply goes on.
            i = close == std::string::npos ? line.size() : close + 1;
            wordsEnded = true;
        } else if (c == '\'') {
            break;
        } else if (c == ':' ) {
            statements.emplace_back();
            wordsEnded = false;
            ++i;
        } else if (c == '#') {
            const std::size_t end = DateLiteralEnd(line, i);
            if (statements.back().empty() && !wordsEnded) break;  // a directive (#If, #Const, ...)
            i = end == std::string::npos ? i + 1 : end + 1;
            wordsEnded = true;
        } else if (IsWordChar(c)) {
            std::size_t end = i;
            while (end < line.size() && IsWordChar(line[end])) ++end;
            std::string word = line.substr(i, end - i);
            if (statements.back().empty() && SameWord(word, "Rem")) break;
            if (!wordsEnded) statements.back().push_back(std::move(word));
            i = end;
        } else if (IsSpace(c)) {
            ++i;
        } else {
            wordsEnded = true;
            ++i;
        }
    }
    return statements;
}

// Skips a leading line number.
std::size_t FirstWord(const std::vector<std::string>& words) {
    return (!words.empty() && std::isdigit(static_cast<unsigned char>(words[0][0]))) ? 1 : 0;
}

bool Declares(const std::vector<std::string>& words, std::string& name, int& kind) {
    std::size_t i = FirstWord(words);
    while (i < words.size() && (SameWord(words[i], "Public") || SameWord(words[i], "Private") ||
                                SameWord(words[i], "Friend") || SameWord(words[i], "Static")))
        ++i;
    if (i + 1 < words.size() && (SameWord(words[i], "Sub") || SameWord(words[i], "Function"))) {
        name = words[i + 1];
        kind = 0;
        return true;
    }
    if (i + 2 < words.size() && SameWord(words[i], "Property")) {
        if (SameWord(words[i + 1], "Let")) kind = 1;
        else if (SameWord(words[i + 1], "Set")) kind = 2;
        else if (SameWord(words[i + 1], "Get")) kind = 3;
        else return false;
        name = words[i + 2];
        return true;
    }
    return false;
}

bool Ends(const std::vector<std::string>& words) {
    const std::size_t i = FirstWord(words);
    return i + 1 < words.size() && SameWord(words[i], "End") &&
           (SameWord(words[i + 1], "Sub") || SameWord(words[i + 1], "Function") || SameWord(words[i + 1], "Property"));
}

// Blank, or nothing but a comment.
bool IsCommentOrBlank(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i == line.size() || line[i] == '\'') return true;
    return line.size() - i >= 3 && SameWord(line.substr(i, 3), "Rem") &&
           (line.size() - i == 3 || !IsWordChar(line[i + 3]));
}

}  // namespace

CodeModuleText::CodeModuleText(std::string code) : code_(std::move(code)) {
    lines_ = SplitCode(code_);
    parse();
}

void CodeModuleText::parse() {
    procedures_.clear();
    struct Logical {
        long first, last;  // 1-based physical lines
        std::string text;
    };
    std::vector<Logical> logical;
    for (std::size_t i = 0; i < lines_.size();) {
        Logical l{static_cast<long>(i + 1), 0, {}};
        std::size_t j = i;
        while (true) {
            std::string part = lines_[j];
            const bool more = Continues(part) && j + 1 < lines_.size();
            if (more) part = TrimRight(part).substr(0, TrimRight(part).size() - 1);
            l.text += part;
            if (!more) break;
            l.text += ' ';
            ++j;
        }
        l.last = static_cast<long>(j + 1);
        logical.push_back(std::move(l));
        i = j + 1;
    }

    bool inside = false;
    long previousEnd = 0;          // last line of the previous procedure
    std::size_t lastCodeLogical = 0;  // index+1 of the last logical line that was neither comment nor blank
    for (std::size_t k = 0; k < logical.size(); ++k) {
        const Logical& l = logical[k];
        const auto statements = Statements(l.text);
        if (!inside) {
            std::string name;
            int kind = 0;
            if (!statements.empty() && Declares(statements.front(), name, kind)) {
                Procedure p;
                p.name = name;
                p.kind = kind;
                p.bodyLine = l.first;
                if (procedures_.empty()) {
                    // The comments and blank lines directly above belong to the procedure.
                    p.startLine = lastCodeLogical == 0 ? 1 : logical[lastCodeLogical - 1].last + 1;
                } else {
                    p.startLine = previousEnd + 1;
                }
                procedures_.push_back(p);
                inside = true;
                // A one-line procedure ends on its own line.
                for (std::size_t s = 1; s < statements.size(); ++s)
                    if (Ends(statements[s])) inside = false;
                if (!inside) previousEnd = procedures_.back().endLine = l.last;
                continue;
            }
        } else {
            bool ends = false;
            for (const auto& s : statements) ends = ends || Ends(s);
            if (ends) {
                previousEnd = procedures_.back().endLine = l.last;
                inside = false;
                continue;
            }
        }
        if (procedures_.empty() && !IsCommentOrBlank(l.text)) lastCodeLogical = k + 1;
    }
    // The last procedure takes every line after it, and one without an End runs to the end.
    if (!procedures_.empty()) procedures_.back().endLine = static_cast<long>(lines_.size());
    declarationLines_ = procedures_.empty() ? static_cast<long>(lines_.size()) : procedures_.front().startLine - 1;
}

long CodeModuleText::CountOfDeclarationLines() const { return declarationLines_; }

long CodeModuleText::CountOfLines() const { return static_cast<long>(lines_.size()); }

std::string CodeModuleText::ProcOfLine(long line, int& kind) const {
    if (line < 1 || line > CountOfLines())
        throw Failure(errors::kInvalidProcedureCall, "Line " + std::to_string(line) + " is not in the module.");
    for (const Procedure& p : procedures_) {
        if (line >= p.startLine && line <= p.endLine) {
            kind = p.kind;
            return p.name;
        }
    }
    kind = 0;
    return {};
}

const CodeModuleText::Procedure& CodeModuleText::Find(const std::string& name, int kind) const {
    for (const Procedure& p : procedures_)
        if (p.kind == kind && SameNameIgnoringCase(p.name, name)) return p;
    throw Failure(kProcedureNotDefined, "Sub or Function not defined: \"" + name + "\".");
}

long CodeModuleText::ProcBodyLine(const std::string& name, int kind) const { return Find(name, kind).bodyLine; }

long CodeModuleText::ProcStartLine(const std::string& name, int kind) const { return Find(name, kind).startLine; }

long CodeModuleText::ProcCountLines(const std::string& name, int kind) const {
    const Procedure& p = Find(name, kind);
    return p.endLine - p.startLine + 1;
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
    const std::vector<std::string> added = SplitCode(text);
    if (added.empty()) return;
    const std::size_t at = procedures_.empty() ? lines_.size() : static_cast<std::size_t>(declarationLines_);
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    code_.clear();
    for (const std::string& line : lines_) code_ += line + "\r\n";
    parse();
}

const std::string& CodeModuleText::Code() const { return code_; }

}  // namespace tolvarin::excelfile::vba
