// The sample macro workbook's macros are copied one at a time into other workbooks,
// so each must stand alone there, and the module itself must be one Excel compiles.
#include <gtest/gtest.h>

#include <regex>

#include "excel/MacroCatalogue.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/excelfile/vba/CodeModuleText.h"
#include "platform/excelfile/vba/SourceGrammar.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

using excelfile::vba::CodeModuleText;

// The build places the program's data files beside the executables.
const std::string kSampleMacroBook = std::string(TOLVARIN_BINARY_DIR) + "/Macro/Book1.xls";

std::vector<std::string> StandardModuleCode(const std::string& path) {
    auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
    auto components = excel->Workbooks()->Open(path)->VBProject()->VBComponents();
    std::vector<std::string> modules;
    for (long i = 1; i <= components->Count(); ++i) {
        auto component = components->Item(i);
        if (component->Type() != excelfile::vbext_ct_StdModule) continue;
        auto code = component->CodeModule();
        modules.push_back(code->Lines(1, code->CountOfLines()) + "\r\n");
    }
    excel->Quit();
    return modules;
}

TEST(SampleMacros, EachStandsAloneInAModuleExcelCompiles) {
    const std::vector<std::string> modules = StandardModuleCode(kSampleMacroBook);
    ASSERT_FALSE(modules.empty());
    for (const std::string& code : modules) {
        const CodeModuleText text(code);
        const auto lines = excelfile::vba::SplitLines(code);
        const auto& procedures = text.Procedures();
        ASSERT_FALSE(procedures.empty());

        // No module variable or constant for a copied procedure to miss: the
        // declarations section holds Option statements and comments only.
        for (long line = 1; line <= text.CountOfDeclarationLines(); ++line) {
            const std::string& l = lines[line - 1];
            EXPECT_TRUE(excelfile::vba::IsCommentOrBlank(l) || l.rfind("Option ", 0) == 0) << l;
        }
        for (std::size_t p = 0; p < procedures.size(); ++p) {
            // Excel allows only comments between one procedure's End and the next.
            const long next = p + 1 < procedures.size() ? procedures[p + 1].bodyLine : text.CountOfLines() + 1;
            for (long line = procedures[p].endStatementLine + 1; line < next; ++line)
                EXPECT_TRUE(excelfile::vba::IsCommentOrBlank(lines[line - 1])) << lines[line - 1];

            // No call of another procedure of the module (a property's own Get and
            // Let share its name).
            const std::string own = text.Lines(procedures[p].bodyLine,
                                               procedures[p].endStatementLine - procedures[p].bodyLine + 1);
            for (const auto& other : procedures) {
                if (other.name == procedures[p].name) continue;
                EXPECT_FALSE(std::regex_search(own, std::regex("\\b" + other.name + "\\b")))
                    << procedures[p].name << " uses " << other.name;
            }
        }
    }
}

TEST(SampleMacros, SevenMacrosWithAPropertyPairTheListTellsApart) {
    testing::ScriptedForm f;
    auto engine = excelfile::MakeExcelFileFactory();
    f.form.Excel = engine.get();
    f.text.SetText(kSampleMacroBook);
    LoadMacroToCombo(f.form);
    EXPECT_TRUE(f.prompts.shown.empty());
    EXPECT_EQ(f.ComboEntries(), (std::vector<std::string>{"AutoFitAllColumns", "AddFileNameFooter", "FreezeTopRow",
                                                          "WorkbookAuthor", "WorkbookAuthor", "WordCount",
                                                          "FormatHeaderRow"}));
    EXPECT_EQ(f.combo.ItemToolTip(3), "Property Get WorkbookAuthor");
    EXPECT_EQ(f.combo.ItemToolTip(4), "Property Let WorkbookAuthor");
}

}  // namespace
}  // namespace tolvarin
