// A project's modules as export files: what each file holds against what the
// editor shows of the module, on every fixture.
#include "platform/excelfile/vba/ExportedModule.h"

#include <gtest/gtest.h>

#include "ProjectFixtures.h"
#include "platform/Failure.h"
#include "platform/excelfile/vba/CodeModuleText.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/vba/SourceText.h"

namespace tolvarin::excelfile::vba {
namespace {

// The extension the test expects for each module type. Class and document modules share "cls".
const char* ExtensionOf(ModuleType type) {
    switch (type) {
        case ModuleType::Standard: return "bas";
        case ModuleType::Class:
        case ModuleType::Document: return "cls";
        case ModuleType::Form: return "frm";
    }
    // Reached only if the value matches none of the four enumerators.
    return "";
}

// The file less its header block (VERSION .. END/End), as text.
std::string AfterHeader(const std::string& text) {
    // rfind(prefix, 0) tests whether the text starts with the prefix. A text without "VERSION "
    // has no header block and is returned whole.
    if (text.rfind("VERSION ", 0) != 0) return text;
    // The class header closes with END and the form's block with End. END is tried first, and the
    // first marker found wins, even if the other marker occurs earlier in the text.
    for (const std::string end : {"\r\nEND\r\n", "\r\nEnd\r\n"})
        if (const std::size_t at = text.find(end); at != std::string::npos) return text.substr(at + end.size());
    // Records a non-fatal failure and returns the whole text, so the caller's checks still run on
    // something.
    ADD_FAILURE() << "a header without its end: " << text.substr(0, 200);
    return text;
}

// Requires every CR to be followed by LF and every LF to be preceded by CR. For example, "a\r\nb"
// passes, while "a\nb" fails at the LF and "a\r" fails at the trailing CR. Empty text passes.
bool EveryLineEndIsCrLf(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

TEST(ExportedModuleTest, EveryFixtureExportsWhatTheEditorShowsUnderTheHeaderOfItsKind) {
    int forms = 0, classes = 0;
    for (const std::string& fixture : testing::ProjectFixtures()) {
        SCOPED_TRACE(fixture);
        const VbaProject project = VbaProject::Read(testing::LoadProjectStorage(fixture));
        // A locked project must refuse to export and raise Failure with kProjectLocked. The next
        // fixture then follows.
        if (project.IsLocked()) {
            try {
                ExportModules(project);
                ADD_FAILURE() << "a locked project was exported";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.Number(), errors::kProjectLocked);
            }
            continue;
        }
        // One export file per module, in the same order as project.Modules(), so index i pairs a
        // file with its module.
        const std::vector<ExportedModule> files = ExportModules(project);
        ASSERT_EQ(files.size(), project.Modules().size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Module& module = project.Modules()[i];
            const ExportedModule& file = files[i];
            SCOPED_TRACE(module.name);
            EXPECT_EQ(file.name, module.name);
            EXPECT_EQ(file.extension, ExtensionOf(module.type));
            // Only form modules have their designer left out of the export.
            EXPECT_EQ(file.designerLeftOut, module.type == ModuleType::Form);
            // Converts the file's code-page bytes into text using the project's code page.
            const std::string text = ExportedText(file, project.CodePage());
            EXPECT_TRUE(EveryLineEndIsCrLf(text));
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
            const std::string body = AfterHeader(text);
            // Below any header, the body starts with the VB_Name attribute naming the module.
            EXPECT_EQ(body.rfind("Attribute VB_Name = \"" + module.name + "\"\r\n", 0), 0u) << body.substr(0, 80);
            // What Excel ties to the host document is set anew on import.
            if (module.type != ModuleType::Standard) EXPECT_EQ(body.find("Attribute VB_Base"), std::string::npos);
            // The body, passed through EditorText, must give the same CodeModuleText code as the
            // module's stored source.
            EXPECT_EQ(CodeModuleText(EditorText(body)).Code(), CodeModuleText(module.code).Code());
            if (module.type == ModuleType::Class || module.type == ModuleType::Document) {
                // Class and document modules get the same fixed header block, byte for byte.
                EXPECT_EQ(text.rfind("VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\n", 0), 0u);
                ++classes;
            }
            if (module.type == ModuleType::Form) {
                // The form header starts with "VERSION 5.00" and a Begin line carrying a fixed
                // class id and the module name.
                EXPECT_EQ(text.rfind("VERSION 5.00\r\nBegin {C62A69F0-16DC-11CE-9E98-00AA00574A4F} " + module.name, 0), 0u)
                    << text.substr(0, 120);
                ++forms;
            }
        }
    }
    // Ensures the fixtures contained at least one form and one class, so the kind-specific checks
    // above actually ran.
    EXPECT_GT(forms, 0);
    EXPECT_GT(classes, 0);
}

TEST(ExportedModuleTest, AChangedOrAddedModuleExportsTheSourceASaveWouldStore) {
    VbaProject project = VbaProject::Read(testing::LoadProjectStorage("with-vba-xls/SquareMacro.xls"));
    // AddStandardModule returns the new module's index. The loop below assumes a module named
    // UserDefinedFunctions exists.
    const std::size_t added = project.AddStandardModule();
    project.Modules()[added].code = "Sub Added()\r\nEnd Sub";
    std::size_t changed = 0;
    while (project.Modules()[changed].name != "UserDefinedFunctions") ++changed;
    project.Modules()[changed].code = "Function One()\r\n    One = 1\r\nEnd Function\r\n";

    const std::vector<ExportedModule> files = ExportModules(project);
    // The added code "Sub Added()\r\nEnd Sub" has no final line end, yet the export ends with one.
    // The changed module's code already ends in CRLF and is not given a second one.
    EXPECT_EQ(files[added].bytes, "Attribute VB_Name = \"" + project.Modules()[added].name +
                                      "\"\r\nSub Added()\r\nEnd Sub\r\n");
    EXPECT_EQ(files[changed].bytes,
              "Attribute VB_Name = \"UserDefinedFunctions\"\r\nFunction One()\r\n    One = 1\r\nEnd Function\r\n");
}

// The export's bytes are in the project's code page, while the module name and ExportedText are
// UTF-8. A byte that code page 1252 leaves undefined must raise Failure.
TEST(ExportedModuleTest, NativeBytesAreTheCodePagesAndUtf8IsRefusedForBytesItLeavesUndefined) {
    const VbaProject project = VbaProject::Read(testing::LoadProjectStorage("with-vba-xls/44891.xls"));
    ASSERT_EQ(project.CodePage(), 1252);
    bool found = false;
    for (const ExportedModule& file : ExportModules(project)) {
        // The literal is split in two because the 'd' of "dulo1" is a hex digit and would
        // otherwise extend the \x escape.
        if (file.name != "M\xC3\xB3" "dulo1") continue;
        found = true;
        // The same name takes two UTF-8 bytes but only one byte in the file's code page 1252.
        EXPECT_EQ(file.bytes.rfind("Attribute VB_Name = \"M\xF3" "dulo1\"\r\n", 0), 0u);
        EXPECT_EQ(ExportedText(file, 1252).rfind("Attribute VB_Name = \"M\xC3\xB3" "dulo1\"\r\n", 0), 0u);
    }
    EXPECT_TRUE(found);

    // Byte 0x81 sits in a comment line. The export must be refused no matter where such a byte
    // occurs.
    const ExportedModule stray{"Stray", "bas", "Attribute VB_Name = \"Stray\"\r\n' \x81\r\n", false};
    try {
        ExportedText(stray, 1252);
        ADD_FAILURE() << "a byte 1252 leaves undefined became text";
    } catch (const Failure& failure) {
        // The error message must name the module in quotes and the code page.
        EXPECT_NE(std::string(failure.what()).find("\"Stray\""), std::string::npos) << failure.what();
        EXPECT_NE(std::string(failure.what()).find("1252"), std::string::npos) << failure.what();
    }
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
