#include "platform/excelfile/vba/SourceGrammar.h"

#include <algorithm>
#include <cctype>

#include "platform/excelfile/text/Ascii.h"

namespace tolvarin::excelfile::vba {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Letters of every script (UTF-8 bytes above 0x7F) may stand in a name.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

// Keywords compare without regard to ASCII case.
bool SameWord(std::string_view a, std::string_view keyword) {
    if (a.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (text::AsciiLower(a[i]) != text::AsciiLower(keyword[i])) return false;
    return true;
}

bool StartsWithWord(std::string_view line, std::string_view keyword) {
    return line.size() >= keyword.size() && SameWord(line.substr(0, keyword.size()), keyword);
}

std::string_view TrimRight(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0 && (IsSpace(s[end - 1]) || s[end - 1] == '\0')) --end;
    return s.substr(0, end);
}

// A date literal such as #1/2/2003 10:00# (whose colons separate no statements):
// the position of its closing #, or npos.
std::size_t DateLiteralEnd(std::string_view s, std::size_t hash) {
    const std::size_t close = s.find('#', hash + 1);
    if (close == std::string_view::npos) return std::string_view::npos;
    bool digit = false;
    for (std::size_t i = hash + 1; i < close; ++i) {
        const char c = s[i];
        if (IsDigit(c))
            digit = true;
        else if (!(IsLetter(c) || c == '/' || c == ':' || c == '-' || c == ' ' || c == ',' || c == '.'))
            return std::string_view::npos;
    }
    return digit ? close : std::string_view::npos;
}

// The first word after a leading line number.
std::size_t FirstWord(const std::vector<std::string>& words) {
    return (!words.empty() && IsDigit(words[0][0])) ? 1 : 0;
}

bool IsModifier(const std::string& word) {
    return SameWord(word, "Public") || SameWord(word, "Private") || SameWord(word, "Friend") || SameWord(word, "Static");
}

// Lines first..last, counted from 1, joined with CR LF.
std::string JoinWithCrLf(const std::vector<std::string>& lines, long first, long last) {
    std::string out;
    for (long line = first; line <= last; ++line) {
        if (line > first) out += "\r\n";
        out += lines[static_cast<std::size_t>(line - 1)];
    }
    return out;
}

std::size_t SkipSpaces(std::string_view s, std::size_t i) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    return i;
}

std::string_view WordAt(std::string_view s, std::size_t i) {
    std::size_t end = i;
    while (end < s.size() && IsWordChar(s[end])) ++end;
    return s.substr(i, end - i);
}

// The condition of #If or #ElseIf, from the given position: the text up to the
// word Then outside strings, or up to a comment, without the blanks around it.
std::string ConditionFrom(std::string_view line, std::size_t i) {
    i = SkipSpaces(line, i);
    const std::size_t start = i;
    std::size_t end = line.size();
    while (i < line.size()) {
        const char c = line[i];
        if (c == '"') {
            const std::size_t close = line.find('"', i + 1);
            i = close == std::string_view::npos ? line.size() : close + 1;
        } else if (c == '\'') {
            end = i;
            break;
        } else if (IsWordChar(c)) {
            const std::string_view word = WordAt(line, i);
            if (SameWord(word, "Then")) {
                end = i;
                break;
            }
            i += word.size();
        } else {
            ++i;
        }
    }
    return std::string(TrimRight(line.substr(start, end - start)));
}

// One conditional block open at some point of a module.
struct OpenBlock {
    long ifLine = 0;          // the line of its #If
    long codeLineBefore = 0;  // the last line above the #If that is neither comment nor blank
    bool elseSeen = false;
    bool restOut = false;     // a branch so far was constantly true: every later one is left out
    bool out = false;         // the current branch is left out, by its own condition or an enclosing block's
};

// The conditional blocks a walk from the module's top has open, and the first
// place where they did not pair up.
class ConditionalBlocks {
public:
    void Take(const Directive& directive, long line, long codeLineBefore) {
        switch (directive.kind) {
            case DirectiveKind::If: {
                const ConstantCondition value = ConstantValue(directive.condition);
                open_.push_back({line, codeLineBefore, false, value == ConstantCondition::True,
                                 CompiledOut() || value == ConstantCondition::False});
                break;
            }
            case DirectiveKind::ElseIf:
            case DirectiveKind::Else: {
                const bool isElse = directive.kind == DirectiveKind::Else;
                if (open_.empty()) {
                    Note(line, isElse ? "#Else without #If" : "#ElseIf without #If");
                    break;
                }
                OpenBlock& block = open_.back();
                if (block.elseSeen) Note(line, isElse ? "#Else after #Else" : "#ElseIf after #Else");
                const bool enclosingOut = open_.size() > 1 && open_[open_.size() - 2].out;
                if (isElse) {
                    block.elseSeen = true;
                    block.out = enclosingOut || block.restOut;
                } else {
                    const ConstantCondition value = ConstantValue(directive.condition);
                    block.out = enclosingOut || block.restOut || value == ConstantCondition::False;
                    if (value == ConstantCondition::True) block.restOut = true;
                }
                break;
            }
            case DirectiveKind::EndIf:
                if (open_.empty())
                    Note(line, "#End If without #If");
                else
                    open_.pop_back();
                break;
            case DirectiveKind::Const:
                break;
        }
    }

    // The lines after the last directive taken are left out of compiling.
    bool CompiledOut() const { return !open_.empty() && open_.back().out; }

    const std::vector<OpenBlock>& Open() const { return open_; }

    // At the module's end: a block still open is unpaired too.
    std::optional<UnpairedDirective> Finish() {
        if (!open_.empty()) Note(open_.back().ifLine, "#If without #End If");
        return unpaired_;
    }

private:
    void Note(long line, const char* description) {
        if (!unpaired_) unpaired_ = UnpairedDirective{line, description};
    }
    std::vector<OpenBlock> open_;
    std::optional<UnpairedDirective> unpaired_;
};

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

bool IsAttributeLine(std::string_view line) {
    constexpr std::string_view kWord = "Attribute";
    return line.size() > kWord.size() && StartsWithWord(line, kWord) && IsSpace(line[kWord.size()]);
}

std::string_view AttributeName(std::string_view line) {
    if (!IsAttributeLine(line)) return {};
    std::size_t start = std::string_view("Attribute").size();
    while (start < line.size() && IsSpace(line[start])) ++start;
    const std::size_t end = line.find_first_of(" \t=\r\n", start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool IsExportVersionHeader(std::string_view line) {
    constexpr std::string_view kWord = "VERSION";
    if (!StartsWithWord(line, kWord)) return false;
    std::size_t i = kWord.size();
    if (i >= line.size() || !IsSpace(line[i])) return false;
    while (i < line.size() && IsSpace(line[i])) ++i;
    return i < line.size() && IsDigit(line[i]);
}

bool ContinuesOnNextLine(std::string_view line) {
    const std::string_view t = TrimRight(line);
    return t.size() >= 2 && t.back() == '_' && IsSpace(t[t.size() - 2]);
}

std::vector<LogicalLine> JoinContinuations(const std::vector<std::string>& lines) {
    std::vector<LogicalLine> logical;
    for (std::size_t i = 0; i < lines.size();) {
        LogicalLine l;
        l.first = static_cast<long>(i + 1);
        std::size_t j = i;
        for (;;) {
            const bool more = j + 1 < lines.size() && ContinuesOnNextLine(lines[j]);
            if (!more) {
                l.text += lines[j];
                break;
            }
            const std::string_view part = TrimRight(lines[j]);
            l.text.append(part.substr(0, part.size() - 1));
            l.text += ' ';
            ++j;
        }
        l.last = static_cast<long>(j + 1);
        logical.push_back(std::move(l));
        i = j + 1;
    }
    return logical;
}

bool IsCommentOrBlank(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i == line.size() || line[i] == '\'') return true;
    const std::string_view rest = line.substr(i);
    return StartsWithWord(rest, "Rem") && (rest.size() == 3 || !IsWordChar(rest[3]));
}

std::vector<std::vector<std::string>> StatementWords(std::string_view line) {
    std::vector<std::vector<std::string>> statements(1);
    bool wordsEnded = false;  // after a statement's first token that is no word
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '"') {
            // A doubled quote inside a string closes and reopens it: the scan simply goes on.
            const std::size_t close = line.find('"', i + 1);
            i = close == std::string_view::npos ? line.size() : close + 1;
            wordsEnded = true;
        } else if (c == '\'') {
            break;
        } else if (c == ':') {
            statements.emplace_back();
            wordsEnded = false;
            ++i;
        } else if (c == '#') {
            if (statements.back().empty() && !wordsEnded) break;  // a directive: #If, #Const, ...
            const std::size_t end = DateLiteralEnd(line, i);
            i = end == std::string_view::npos ? i + 1 : end + 1;
            wordsEnded = true;
        } else if (IsWordChar(c)) {
            std::size_t end = i;
            while (end < line.size() && IsWordChar(line[end])) ++end;
            const std::string_view word = line.substr(i, end - i);
            if (statements.back().empty() && !wordsEnded && SameWord(word, "Rem")) break;
            if (!wordsEnded) statements.back().emplace_back(word);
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

std::optional<ProcedureDeclaration> DeclaredProcedure(const std::vector<std::string>& words) {
    std::size_t i = FirstWord(words);
    while (i < words.size() && IsModifier(words[i])) ++i;
    if (i + 1 < words.size()) {
        if (SameWord(words[i], "Sub")) return ProcedureDeclaration{words[i + 1], 0, "Sub"};
        if (SameWord(words[i], "Function")) return ProcedureDeclaration{words[i + 1], 0, "Function"};
    }
    if (i + 2 < words.size() && SameWord(words[i], "Property")) {
        if (SameWord(words[i + 1], "Let")) return ProcedureDeclaration{words[i + 2], 1, "Property Let"};
        if (SameWord(words[i + 1], "Set")) return ProcedureDeclaration{words[i + 2], 2, "Property Set"};
        if (SameWord(words[i + 1], "Get")) return ProcedureDeclaration{words[i + 2], 3, "Property Get"};
    }
    return std::nullopt;
}

bool EndsProcedure(const std::vector<std::string>& words) {
    const std::size_t i = FirstWord(words);
    return i + 1 < words.size() && SameWord(words[i], "End") &&
           (SameWord(words[i + 1], "Sub") || SameWord(words[i + 1], "Function") || SameWord(words[i + 1], "Property"));
}

std::string ProcedureHeading(const std::string& procedureText) {
    const std::vector<std::string> lines = SplitLines(procedureText);
    for (const LogicalLine& l : JoinContinuations(lines)) {
        if (IsCommentOrBlank(l.text) || ConditionalDirective(l.text)) continue;
        const auto declared = DeclaredProcedure(StatementWords(l.text).front());
        return declared ? declared->keyword + " " + declared->name : std::string();
    }
    return {};
}

std::optional<Directive> ConditionalDirective(std::string_view line) {
    std::size_t i = SkipSpaces(line, 0);
    if (i == line.size() || line[i] != '#') return std::nullopt;
    i = SkipSpaces(line, i + 1);
    const std::string_view keyword = WordAt(line, i);
    const std::size_t after = i + keyword.size();
    if (SameWord(keyword, "If")) return Directive{DirectiveKind::If, ConditionFrom(line, after)};
    if (SameWord(keyword, "ElseIf")) return Directive{DirectiveKind::ElseIf, ConditionFrom(line, after)};
    if (SameWord(keyword, "Else")) return Directive{DirectiveKind::Else, {}};
    if (SameWord(keyword, "EndIf")) return Directive{DirectiveKind::EndIf, {}};
    if (SameWord(keyword, "End") && SameWord(WordAt(line, SkipSpaces(line, after)), "If"))
        return Directive{DirectiveKind::EndIf, {}};
    if (SameWord(keyword, "Const")) return Directive{DirectiveKind::Const, {}};
    return std::nullopt;
}

ConstantCondition ConstantValue(std::string_view condition) {
    const std::size_t start = SkipSpaces(condition, 0);
    const std::string_view c = TrimRight(condition.substr(start));
    if (SameWord(c, "False")) return ConstantCondition::False;
    if (SameWord(c, "True")) return ConstantCondition::True;
    const std::string_view digits = (!c.empty() && (c[0] == '-' || c[0] == '+')) ? c.substr(1) : c;
    if (digits.empty()) return ConstantCondition::Unknown;
    bool zero = true;
    for (const char d : digits) {
        if (!IsDigit(d)) return ConstantCondition::Unknown;
        if (d != '0') zero = false;
    }
    return zero ? ConstantCondition::False : ConstantCondition::True;
}

ModuleOutline OutlineModule(const std::vector<std::string>& lines) {
    ModuleOutline outline;
    std::vector<ProcedureSpan>& procedures = outline.procedures;
    const std::vector<LogicalLine> logical = JoinContinuations(lines);
    ConditionalBlocks blocks;
    bool inside = false;
    long previousLast = 0;     // last line of the previous procedure
    long lastCodeLine = 0;     // last physical line, above the first procedure, that is neither comment nor blank
    long lastStatementLine = 0;  // last line outside procedures holding a statement: no comment, blank or directive
    // The blocks open at the current procedure's declaration that closed before
    // its End hold its header; the outermost of them becomes its head, unless it
    // opened before the previous procedure ended (then no text of this one alone
    // pairs up) or a statement stands between its #If and the declaration (Option
    // Explicit, a Dim: no header, and replacing the procedure must not take it).
    // Inner blocks open later and close first, so the last one closed that opened
    // after headFrom is the outermost, found in constant work per directive.
    std::size_t stillOpen = 0;  // how many of the blocks open at the declaration are still open
    long headFrom = 0;          // the first line a head's #If may stand on
    std::optional<OpenBlock> headBlock;

    const auto ended = [&](long endLine) {
        ProcedureSpan& p = procedures.back();
        previousLast = p.endStatementLine = p.lastLine = endLine;
        p.compiledOut = blocks.CompiledOut();
        if (!headBlock) return;
        p.headLine = headBlock->ifLine;
        if (procedures.size() == 1) p.startLine = std::min(p.startLine, headBlock->codeLineBefore + 1);
    };

    for (const LogicalLine& l : logical) {
        if (const auto directive = ConditionalDirective(l.text)) {
            // A block open since the declaration closes: the top of the stack, as
            // long as the stack has not yet gone below the declaration's depth.
            if (inside && directive->kind == DirectiveKind::EndIf && stillOpen > 0 &&
                blocks.Open().size() == stillOpen) {
                --stillOpen;
                if (blocks.Open().back().ifLine >= headFrom) headBlock = blocks.Open().back();
            }
            blocks.Take(*directive, l.first, lastCodeLine);
            if (!inside && procedures.empty()) lastCodeLine = l.last;
            continue;
        }
        const auto statements = StatementWords(l.text);
        if (!inside) {
            if (auto declared = DeclaredProcedure(statements.front())) {
                ProcedureSpan p;
                p.name = std::move(declared->name);
                p.kind = declared->kind;
                p.keyword = std::move(declared->keyword);
                p.headLine = p.bodyLine = l.first;
                // Above the first procedure only comments and blank lines join it;
                // after that, everything since the previous procedure's End does.
                p.startLine = (procedures.empty() ? lastCodeLine : previousLast) + 1;
                p.compiledOut = blocks.CompiledOut();
                headFrom = procedures.empty() ? lastStatementLine : std::max(lastStatementLine, p.startLine);
                procedures.push_back(std::move(p));
                stillOpen = blocks.Open().size();
                headBlock.reset();
                inside = true;
                for (std::size_t s = 1; s < statements.size() && inside; ++s)
                    if (EndsProcedure(statements[s])) inside = false;  // a procedure on one line
                if (!inside) ended(l.last);
                continue;
            }
            if (!IsCommentOrBlank(l.text)) {
                lastStatementLine = l.last;
                if (procedures.empty()) lastCodeLine = l.last;
            }
        } else {
            for (const auto& statement : statements)
                if (EndsProcedure(statement)) inside = false;
            if (!inside) ended(l.last);
        }
    }
    const long lineCount = static_cast<long>(lines.size());
    if (!procedures.empty()) {
        // One without an End runs to the module's end, and the last owns the lines after it.
        if (inside) procedures.back().endStatementLine = lineCount;
        procedures.back().lastLine = lineCount;
    }
    outline.declarationLines = procedures.empty() ? lineCount : procedures.front().startLine - 1;
    outline.unpaired = blocks.Finish();
    return outline;
}

std::string ThroughEndStatement(const std::string& procedureText) {
    const std::vector<std::string> lines = SplitLines(procedureText);
    const ModuleOutline outline = OutlineModule(lines);
    if (outline.procedures.empty()) return procedureText;
    const ProcedureSpan& p = outline.procedures.front();
    return JoinWithCrLf(lines, p.headLine, p.endStatementLine);
}

}  // namespace tolvarin::excelfile::vba
