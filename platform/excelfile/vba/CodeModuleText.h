#pragma once
// A module's code as the editor shows it, with the editor's procedure queries.
// Lines count from 1. What a procedure is and which lines it owns is the source
// grammar's (SourceGrammar.h); this class keeps the module's outline and answers
// every query without walking the module again, so a caller that visits every
// procedure does linear work in all.
// Procedure kinds: 0 Sub or Function, 1 Property Let, 2 Property Set, 3 Property Get.
#include <string>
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
    std::string code_;
    std::vector<std::string> lines_;
    ModuleOutline outline_;
    // Procedures by kind and name key (NameKey in the .cpp), in module order.
    std::unordered_map<std::string, std::vector<std::size_t>> byName_;
    void parse();
    void linesChanged();
    const ProcedureSpan& Find(const std::string& name, int kind) const;
};

}  // namespace tolvarin::excelfile::vba
