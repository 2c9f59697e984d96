#pragma once
// A module's code as the editor shows it, with the editor's procedure queries.
// Lines count from 1. What a procedure is and which lines it owns is the source
// grammar's (SourceGrammar.h); this class keeps the module's outline and answers
// every query without walking the module again, so a caller that visits every
// procedure does linear work in all.
// Procedure kinds: 0 Sub or Function, 1 Property Let, 2 Property Set, 3 Property Get.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/excelfile/vba/SourceGrammar.h"

namespace tolvarin::excelfile::vba {

class CodeModuleText {
public:
    // code: lines joined with CR LF (lone CR or LF count as line ends too); a final
    // line end ends the last line and starts no new one.
    explicit CodeModuleText(std::string code = {});

    long CountOfDeclarationLines() const;
    long CountOfLines() const;
    // "" (kind 0) for a line of the declarations section. Throws Failure for a
    // line outside 1..CountOfLines.
    std::string ProcOfLine(long line, int& kind) const;
    // Throw Failure (35) when the module has no procedure of that name and kind;
    // names compare without regard to case.
    long ProcBodyLine(const std::string& name, int kind) const;
    long ProcStartLine(const std::string& name, int kind) const;
    long ProcCountLines(const std::string& name, int kind) const;
    // Lines startLine .. startLine+count-1 joined with CR LF, without a final line
    // end; lines past the end of the module are left out. Throws Failure for a
    // startLine below 1 or a negative count.
    std::string Lines(long startLine, long count) const;
    // Inserts the text's lines before the first procedure, or at the end when the
    // module has none.
    void AddFromString(const std::string& text);
    // Removes lines startLine .. startLine+count-1. Throws Failure, changing
    // nothing, unless all of them are in the module.
    void DeleteLines(long startLine, long count);
    // Inserts the text's lines before the given line; a line past the end appends
    // them. An empty text inserts nothing. Throws Failure for a line below 1.
    void InsertLines(long line, const std::string& text);

    // The module's text: the code as given until a change, then every line ended
    // with CR LF, as the editor stores a module it has changed.
    const std::string& Code() const;

    // The procedures, top to bottom, as the grammar outlines them.
    const std::vector<ProcedureSpan>& Procedures() const;

private:
    // The outline and the procedures by kind and name key (NameKey in the .cpp), in
    // module order: found on the first procedure query, so that reading a module's
    // lines alone never outlines it.
    struct Outline {
        ModuleOutline module;
        std::unordered_map<std::string, std::size_t> byName;
    };

    std::string code_;
    // The start in code_ of every kLinesPerMark-th line, and how many lines there
    // are: a module may hold millions of short lines, and an offset or a string for
    // each would cost more than the text. A line is found from the mark before it,
    // or from the line last found when that is nearer, so reading lines in order
    // costs a step each.
    std::vector<std::size_t> marks_;
    std::size_t lineCount_ = 0;
    mutable std::size_t lastLine_ = 0, lastStart_ = 0;
    mutable std::optional<Outline> outline_;

    std::size_t NextLineStart(std::size_t start) const;
    std::size_t LineStart(std::size_t index) const;
    std::string_view LineAt(std::size_t start) const;
    // The lines before `at`, then `inserted`, then those from `at + removed` on, each
    // ended with CR LF, become the module's text.
    void Replace(std::size_t at, std::size_t removed, const std::vector<std::string>& inserted);
    void IndexLines();
    const Outline& Outlined() const;
    const ProcedureSpan& Find(const std::string& name, int kind) const;
};

}  // namespace tolvarin::excelfile::vba
