#pragma once
// A module's code as the editor shows it, with the editor's procedure queries.
// Lines count from 1. Procedures (Sub, Function, Property Get/Let/Set, with
// Public/Private/Friend/Static) run to their End statement; line continuations
// join lines; comment and blank lines directly above a declaration belong to it.
// Lines between one procedure's End and the next one's comments belong to the
// next procedure; lines after the last End belong to the last procedure.
// Procedure kinds: 0 Sub or Function, 1 Property Let, 2 Property Set, 3 Property Get.
#include <string>
#include <vector>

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

    // The module's text: the code as given until AddFromString changes it, then
    // every line ended with CR LF.
    const std::string& Code() const;

private:
    struct Procedure {
        std::string name;
        int kind = 0;
        long startLine = 0;  // first line, with the comments above the declaration
        long bodyLine = 0;   // the declaration statement
        long endLine = 0;    // the last line that belongs to it
    };

    std::string code_;
    std::vector<std::string> lines_;
    std::vector<Procedure> procedures_;
    long declarationLines_ = 0;
    void parse();
    const Procedure& Find(const std::string& name, int kind) const;
};

}  // namespace tolvarin::excelfile::vba
