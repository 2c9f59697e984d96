#include "batch/PresentMacro.h"

#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/vba/SourceGrammar.h"

namespace tolvarin {

namespace {

namespace vba = excelfile::vba;

std::vector<std::string> ComparedLines(const std::string& text) {
    std::vector<std::string> lines = vba::SplitLines(text);
    for (std::string& line : lines) line.erase(line.find_last_not_of(" \t") + 1);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The module's procedure of that name and kind, read the way the macro catalogue
// reads one: from its declaration through its End statement.
std::optional<PresentProcedure> ProcedureIn(const std::shared_ptr<excelfile::CodeModule>& module,
                                            const std::string& name, int kind) {
    long bodyLine = 0;
    try {
        bodyLine = module->ProcBodyLine(name, kind);
    } catch (const Failure& failure) {
        if (failure.Number() == errors::kProcedureNotDefined) return std::nullopt;
        throw;
    }
    const long aboveDeclaration = bodyLine - module->ProcStartLine(name, kind);
    const long owned = module->ProcCountLines(name, kind) - aboveDeclaration;
    PresentProcedure present;
    present.module = module;
    present.bodyLine = bodyLine;
    present.text = vba::ThroughEndStatement(module->Lines(bodyLine, owned));
    present.lineCount = static_cast<long>(vba::SplitLines(present.text).size());
    return present;
}

}  // namespace

bool SameProcedureText(const std::string& a, const std::string& b) { return ComparedLines(a) == ComparedLines(b); }

std::optional<PresentProcedure> FindPresentProcedure(excelfile::VBProject& project, const std::string& macroText) {
    const vba::ModuleOutline outline = vba::OutlineModule(vba::SplitLines(macroText));
    if (outline.procedures.empty()) return std::nullopt;
    const std::string& name = outline.procedures.front().name;
    const int kind = outline.procedures.front().kind;

    std::optional<PresentProcedure> firstOther;
    auto components = project.VBComponents();
    const long count = components->Count();
    for (long index = 1; index <= count; ++index) {
        auto component = components->Item(index);
        if (component->Type() != excelfile::vbext_ct_StdModule) continue;
        std::optional<PresentProcedure> found = ProcedureIn(component->CodeModule(), name, kind);
        if (!found) continue;
        found->moduleName = component->Name();
        found->sameText = SameProcedureText(found->text, macroText);
        if (found->sameText) return found;
        if (!firstOther) firstOther = std::move(found);
    }
    return firstOther;
}

void ReplaceProcedure(const PresentProcedure& present, const std::string& macroText) {
    excelfile::CodeModule& module = excelfile::Need(present.module);
    module.DeleteLines(present.bodyLine, present.lineCount);
    module.InsertLines(present.bodyLine, macroText);
}

}  // namespace tolvarin
