// Text read from the file: the PROJECT stream (with its obfuscated protection
// values) and module source as the editor's procedure queries see it.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/vba/CodeModuleText.h"
#include "platform/excelfile/vba/ProjectStream.h"
#include "platform/excelfile/vba/SourceGrammar.h"

using namespace tolvarin;
using namespace tolvarin::excelfile::vba;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, data + size);
    const ProjectStream project = ParseProjectStream(bytes);
    (void)project.LockedForViewing();
    const Bytes added = AddModuleLines(bytes, {"Module1"});
    if (added.size() <= bytes.size()) std::abort();

    CodeModuleText text(std::string(bytes.begin(), bytes.end()));
    long line = text.CountOfDeclarationLines() + 1;
    while (line <= text.CountOfLines()) {
        int kind = 0;
        const std::string name = text.ProcOfLine(line, kind);
        if (name.empty()) std::abort();  // every line after the declarations belongs to a procedure
        const long start = text.ProcStartLine(name, kind);
        const long count = text.ProcCountLines(name, kind);
        const long body = text.ProcBodyLine(name, kind);
        if (count < 1 || body < start || body >= start + count) std::abort();
        const std::string procedure = ThroughEndStatement(text.Lines(body, count));
        if (ProcedureHeading(procedure).empty()) std::abort();  // the text starts with its declaration
        // Two procedures of one name and kind (the editor refuses to compile
        // them, yet files hold them) answer with the first: move on by line.
        line = std::max(line + 1, start + count);
    }
    // A procedure's own text, head through End, is what the grammar cuts from its
    // lines read from its first one: the macro list reads it so. (Compared without
    // the empty lines at the end: a text that ends in one reads back without it.)
    const auto lines = [](const std::string& text) {
        std::vector<std::string> split = SplitLines(text);
        while (!split.empty() && split.back().empty()) split.pop_back();
        return split;
    };
    for (const ProcedureSpan& p : text.Procedures()) {
        if (p.headLine < p.startLine || p.headLine > p.bodyLine || p.endStatementLine < p.bodyLine) std::abort();
        const std::string own = text.Lines(p.headLine, p.endStatementLine - p.headLine + 1);
        const std::string cut = ThroughEndStatement(text.Lines(p.startLine, p.lastLine - p.startLine + 1));
        if (lines(cut) != lines(own)) std::abort();
    }
    text.AddFromString("Sub Added()\r\nEnd Sub\r\n");
    return 0;
}
