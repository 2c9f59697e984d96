#include "platform/excelfile/vba/SourceGrammar.h"

#include <cctype>

namespace tolvarin::excelfile::vba {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Letters of every script (UTF-8 bytes above 0x7F) may stand in a name.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Keywords compare without regard to ASCII case.
bool SameWord(std::string_view a, std::string_view keyword) {
    if (a.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(keyword[i])) return false;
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

std::string JoinWithCrLf(const std::vector<std::string>& lines, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += "\r\n";
        out += lines[i];
    }
    return out;
}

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
        if (IsCommentOrBlank(l.text)) continue;
        const auto declared = DeclaredProcedure(StatementWords(l.text).front());
        return declared ? declared->keyword + " " + declared->name : std::string();
    }
    return {};
}

ModuleOutline OutlineModule(const std::vector<std::string>& lines) {
    ModuleOutline outline;
    std::vector<ProcedureSpan>& procedures = outline.procedures;
    const std::vector<LogicalLine> logical = JoinContinuations(lines);
    bool inside = false;
    long previousLast = 0;     // last line of the previous procedure
    long lastCodeLine = 0;     // last physical line, above the first procedure, that is neither comment nor blank
    for (const LogicalLine& l : logical) {
        const auto statements = StatementWords(l.text);
        if (!inside) {
            if (auto declared = DeclaredProcedure(statements.front())) {
                ProcedureSpan p;
                p.name = std::move(declared->name);
                p.kind = declared->kind;
                p.bodyLine = l.first;
                // Above the first procedure only comments and blank lines join it;
                // after that, everything since the previous procedure's End does.
                p.startLine = (procedures.empty() ? lastCodeLine : previousLast) + 1;
                inside = true;
                for (std::size_t s = 1; s < statements.size() && inside; ++s)
                    if (EndsProcedure(statements[s])) inside = false;  // a procedure on one line
                if (!inside) previousLast = p.endStatementLine = p.lastLine = l.last;
                procedures.push_back(std::move(p));
                continue;
            }
            if (procedures.empty() && !IsCommentOrBlank(l.text)) lastCodeLine = l.last;
        } else {
            for (const auto& statement : statements)
                if (EndsProcedure(statement)) inside = false;
            if (!inside) previousLast = procedures.back().endStatementLine = procedures.back().lastLine = l.last;
        }
    }
    const long lineCount = static_cast<long>(lines.size());
    if (!procedures.empty()) {
        // One without an End runs to the module's end, and the last owns the lines after it.
        if (inside) procedures.back().endStatementLine = lineCount;
        procedures.back().lastLine = lineCount;
    }
    outline.declarationLines = procedures.empty() ? lineCount : procedures.front().startLine - 1;
    return outline;
}

std::string ThroughEndStatement(const std::string& procedureText) {
    const std::vector<std::string> lines = SplitLines(procedureText);
    const ModuleOutline outline = OutlineModule(lines);
    if (outline.procedures.empty()) return procedureText;
    return JoinWithCrLf(lines, static_cast<std::size_t>(outline.procedures.front().endStatementLine));
}

}  // namespace tolvarin::excelfile::vba
