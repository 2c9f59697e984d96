#include "platform/excelfile/vba/ExportedModule.h"

#include <string_view>

#include "platform/Failure.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/vba/SourceGrammar.h"
#include "platform/excelfile/vba/SourceText.h"

namespace tolvarin::excelfile::vba {

namespace {

// What the editor writes above a class's Attribute lines; VBA classes take no
// other instancing.
constexpr std::string_view kClassHeader = "VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\n";

constexpr int kUtf8CodePage = 65001;
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The module attributes the editor leaves out of a .cls or .frm: they tie the
// module to its host document or designer, and importing the file sets them anew.
bool IsHostAttribute(std::string_view line) {
    const std::string_view name = AttributeName(line);
    return name == "VB_Base" || name == "VB_TemplateDerived" || name == "VB_Customizable";
}

// The source (CR LF line ends) with its header's host attributes dropped; the
// header is the run of Attribute lines the source starts with.
std::string WithoutHostAttributes(const std::string& source) {
    std::string kept;
    bool inHeader = true;
    for (std::size_t start = 0; start < source.size();) {
        std::size_t end = source.find("\r\n", start);
        end = end == std::string::npos ? source.size() : end + 2;
        const std::string_view line(source.data() + start, end - start);
        inHeader = inHeader && IsAttributeLine(line);
        if (!inHeader || !IsHostAttribute(line)) kept.append(line);
        start = end;
    }
    return kept;
}

std::string EndedLine(std::string text) {
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    return text;
}

}  // namespace

std::vector<ExportedModule> ExportModules(const VbaProject& project) {
    if (project.IsLocked())
        throw Failure(FailureKind::ProjectLocked, {}, "the VBA project is locked for viewing; its modules cannot be exported");
    std::vector<ExportedModule> files;
    for (std::size_t i = 0; i < project.ModuleCount(); ++i) {
        ExportedModule file;
        file.name = project.ModuleName(i);
        const std::string source = EndedLine(project.StoredSourceBytes(i));
        switch (project.TypeOf(i)) {
            case ModuleType::Standard:
                file.extension = "bas";
                file.bytes = source;
                break;
            case ModuleType::Class:
            case ModuleType::Document:
                file.extension = "cls";
                file.bytes = std::string(kClassHeader) + WithoutHostAttributes(source);
                break;
            case ModuleType::Form:
                file.extension = "frm";
                file.bytes = EndedLine(NormalizeLineEnds(project.DesignerFrameBytes(i))) + WithoutHostAttributes(source);
                file.designerLeftOut = true;
                break;
        }
        files.push_back(std::move(file));
    }
    return files;
}

std::string ExportedText(const ExportedModule& module, int codePage) {
    std::string text = DecodeCodePage(module.bytes, codePage);
    if (codePage != kUtf8CodePage && text.find(kReplacementCharacter) != std::string::npos)
        throw Failure(FailureKind::InvalidCall, {}, "the module \"" + module.name + "\" holds bytes that code page " +
                                                  std::to_string(codePage) +
                                                  " does not define, so it has no UTF-8 text");
    return text;
}

}  // namespace tolvarin::excelfile::vba
