#pragma once
// A module's code as the editor shows it, with the editor's procedure queries.
// Lines count from 1. Procedures (Sub, Function, Property Get/Let/Set, with
// Public/Private/Friend/Static) run to their End statement; line continuations
// join lines; comment and blank lines directly above a declaration belong to it.
#include <string>
#include <vector>

namespace tolvarin::excelfile::vba {

class CodeModuleText {
public:
    explicit CodeModuleText(std::string code = {});

    long CountOfDeclarationLines() const;
    long CountOfLines() const;
    std::string ProcOfLine(long line, int& kind) const;
    long ProcBodyLine(const std::string& name, int kind) const;
    long ProcStartLine(const std::string& name, int kind) const;
    long ProcCountLines(const std::string& name, int kind) const;
    std::string Lines(long startLine, long count) const;
    void AddFromString(const std::string& text);

    const std::string& Code() const;

private:
    std::string code_;
    std::vector<std::string> lines_;
    // Filled by the parser.
    struct Procedure;
    std::vector<Procedure> procedures_;
    void parse();
};

}  // namespace tolvarin::excelfile::vba
