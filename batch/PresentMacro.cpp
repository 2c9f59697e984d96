/*
 * Finds a procedure matching the macro among a project's standard modules, and replaces it in
 * place. FindPresentProcedure outlines each standard module's lines, keeps the candidates, and
 * records where each lies and its exact text. ReplaceProcedure takes that record back. It first
 * checks that the module still holds that text at those lines, and that the result would keep its
 * #If and #End If paired, and only then deletes and inserts lines. The record must be used before
 * anything else edits the module, since its line numbers and text are checked against the module
 * as it is then.
 */
#include "batch/PresentMacro.h"

#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/text/Unicode.h"
#include "platform/excelfile/vba/SourceGrammar.h"

namespace tolvarin {

namespace {

namespace vba = excelfile::vba;

// Trailing spaces and tabs are cut from each line. A line of only blanks becomes empty, since
// find_last_not_of gives npos and npos + 1 wraps to 0. Trailing empty lines then go, so "End Sub"
// followed by two blank lines compares equal to "End Sub" alone, while leading blanks and inner
// blank lines still count.
std::vector<std::string> ComparedLines(const std::string& text) {
    std::vector<std::string> lines = vba::SplitLines(text);
    for (std::string& line : lines) line.erase(line.find_last_not_of(" \t") + 1);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The module's whole text as the editor shows it, one line an item.
std::vector<std::string> ModuleLines(excelfile::CodeModule& module) {
    return vba::SplitLines(module.Lines(1, module.CountOfLines()));
}

// Lines first through last, 1-based and inclusive, joined by CRLF with none after the last: for
// {a, b, c}, 2 and 3 give b, CRLF, c. Callers keep both bounds within the vector; first above last
// gives "".
std::string JoinedLines(const std::vector<std::string>& lines, long first, long last) {
    std::string text;
    for (long line = first; line <= last; ++line) {
        if (line > first) text += "\r\n";
        text += lines[static_cast<std::size_t>(line - 1)];
    }
    return text;
}

std::string Heading(const std::string& keyword, const std::string& name) { return keyword + " " + name; }

}  // namespace

bool SameProcedureText(const std::string& a, const std::string& b) { return ComparedLines(a) == ComparedLines(b); }

std::optional<PresentProcedure> FindPresentProcedure(excelfile::VBProject& project, const std::string& macroText) {
    const vba::ModuleOutline macroOutline = vba::OutlineModule(vba::SplitLines(macroText));
    // Only the macro text's first procedure is looked for.
    if (macroOutline.procedures.empty()) return std::nullopt;
    const vba::ProcedureSpan& macro = macroOutline.procedures.front();

    // A module may hold the name more than once (an older copy above a newer one),
    // which the editor's queries, answering with the first, would not show.
    std::optional<PresentProcedure> firstOfKeyword;
    std::optional<PresentProcedure> firstOther;
    auto components = project.VBComponents();
    const long count = components->Count();
    for (long index = 1; index <= count; ++index) {
        auto component = components->Item(index);
        if (component->Type() != excelfile::vbext_ct_StdModule) continue;
        std::shared_ptr<excelfile::CodeModule> module = component->CodeModule();
        const std::vector<std::string> lines = ModuleLines(excelfile::Need(module));
        for (const vba::ProcedureSpan& p : vba::OutlineModule(lines).procedures) {
            // Candidates only: the same editor kind, a name SameVbaName accepts, and not under a
            // constant false condition.
            if (p.kind != macro.kind || p.compiledOut || !excelfile::text::SameVbaName(p.name, macro.name)) continue;
            PresentProcedure found;
            found.module = module;
            found.moduleName = component->Name();
            found.keyword = p.keyword;
            found.name = p.name;
            found.firstLine = p.headLine;
            found.lineCount = p.endStatementLine - p.headLine + 1;
            // Kept so ReplaceProcedure can tell whether the module changed since this read.
            found.text = JoinedLines(lines, p.headLine, p.endStatementLine);
            found.sameText = SameProcedureText(found.text, macroText);
            // An exact copy wins at once, over any earlier candidate.
            if (found.sameText) return found;
            // This copy is taken before the move below, which would leave found emptied.
            if (!firstOfKeyword && p.keyword == macro.keyword) firstOfKeyword = found;
            if (!firstOther) firstOther = std::move(found);
        }
    }
    return firstOfKeyword ? firstOfKeyword : firstOther;
}

void ReplaceProcedure(const PresentProcedure& present, const std::string& macroText) {
    excelfile::CodeModule& module = excelfile::Need(present.module);
    const std::vector<std::string> macroLines = vba::SplitLines(macroText);
    const vba::ModuleOutline macroOutline = vba::OutlineModule(macroLines);
    const std::string heading = Heading(present.keyword, present.name);
    // A cell formula calls a Function and a button a Sub: one put in place of the
    // other breaks what calls it, though the editor gives both kind 0.
    if (macroOutline.procedures.empty() || macroOutline.procedures.front().keyword != present.keyword) {
        // Names the macro's side in the message, or "no procedure" when its text declares none;
        // the throw comes before the module is touched.
        const std::string macroHeading = macroOutline.procedures.empty()
                                             ? std::string("no procedure")
                                             : Heading(macroOutline.procedures.front().keyword,
                                                       macroOutline.procedures.front().name);
        throw Failure(FailureKind::Unsupported, {}, "the workbook's " + heading + " (in \"" + present.moduleName +
                                                  "\") is not replaced by the macro's " + macroHeading +
                                                  ": they are different kinds of procedure");
    }

    // The module as it would be, checked before any line of it changes: a #If left
    // without its #End If stops the whole module from compiling.
    std::vector<std::string> lines = ModuleLines(module);
    const long last = present.firstLine + present.lineCount - 1;
    // The bounds are tested first, so JoinedLines never indexes past the module. A firstLine of 10
    // with 5 lines needs at least 14 lines, and those lines must still equal the text read.
    if (present.firstLine < 1 || last > static_cast<long>(lines.size()) ||
        JoinedLines(lines, present.firstLine, last) != present.text)
        throw Failure(FailureKind::ChangedElsewhere, {}, heading + " in \"" + present.moduleName +
                                                  "\" is not replaced: the module changed since it was read");
    // The edit is tried on a copy of the lines; the module itself changes only after the pairing
    // check passes.
    const auto first = lines.begin() + (present.firstLine - 1);
    lines.erase(first, first + present.lineCount);
    lines.insert(lines.begin() + (present.firstLine - 1), macroLines.begin(), macroLines.end());
    if (const auto unpaired = vba::OutlineModule(lines).unpaired)
        throw Failure(FailureKind::Unsupported, {},
                      heading + " in \"" + present.moduleName + "\" is not replaced: with the macro's text in its place, " +
                          "the module's conditional compilation would not pair up (" + unpaired->description +
                          " at line " + std::to_string(unpaired->line) + ")");

    // Deleting first puts the inserted text at the old head's line.
    module.DeleteLines(present.firstLine, present.lineCount);
    module.InsertLines(present.firstLine, macroText);
}

}  // namespace tolvarin
