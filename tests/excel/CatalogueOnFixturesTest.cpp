// The macro catalogue over real workbook files, read by the workbook engine.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "excel/MacroCatalogue.h"
#include "excel/MacroSourcePanel.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

using testing::ScriptedForm;

// Absolute path of a file under the test data's fixtures folder.
std::string Fixture(const std::string& name) { return std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + name; }

// Splits on "\r\n" only and always returns at least one line: a text without CRLF is one line, and
// a text ending in CRLF gets a final "". This gives front() and back() below an element to read.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = text.find("\r\n", from);
        lines.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return lines;
        from = at + 2;
    }
}

// The whole code of every standard module, in project order, as the engine shows it.
std::vector<std::string> StandardModuleCode(excelfile::ExcelFactory& excel, const std::string& path) {
    // Opens the workbook in an application of its own and reads the project's components, which
    // are numbered from 1.
    auto application = excel.CreateApplication();
    auto workbook = application->Workbooks()->Open(path);
    std::vector<std::string> modules;
    auto components = workbook->VBProject()->VBComponents();
    for (long i = 1; i <= components->Count(); ++i) {
        auto component = components->Item(i);
        // Only standard modules are kept, in project order, the same kinds the catalogue lists.
        if (component->Type() != excelfile::vbext_ct_StdModule) continue;
        auto code = component->CodeModule();
        // Lines is asked for only when there are lines; an empty module is kept as "", so later
        // modules keep their places.
        modules.push_back(code->CountOfLines() > 0 ? code->Lines(1, code->CountOfLines()) : "");
    }
    // Closed without saving, then the application is quit, so the fixture is left unchanged.
    workbook->Close(false);
    application->Quit();
    return modules;
}

struct Case {
    std::string fixture;
    std::vector<std::string> entries;
    // The two largest fixtures are checked by the number of entries only, with -1 meaning "compare
    // the names".
    long count = -1;  // checked instead of the entries when not -1
};

TEST(CatalogueOnFixtures, ListsEveryStandardModuleProcedureWithItsWholeText) {
    const Case cases[] = {
        {"with-vba-xls/SquareMacro.xls", {"SQR", "ONE", "TWO"}},
        {"with-vba-xls/SimpleMacro.xls", {"TestMacro"}},
        {"with-vba-xls/44891.xls", {"Cambia_Letras_rango_automatico", "Cambia_Letras_rango_fijo", "Calculos_de_indices"}},
        {"with-vba-xls/59830.xls", {"Boldfncol", "Boldfnc"}},
        {"with-vba-xls/60273.xls", {"DeleteFormat"}},
        {"with-vba-xls/BlankSheetTypes.xls", {"Add"}},
        {"with-vba-xls/49931.xls", {}, 24},
        {"with-vba-ooxml/vba-test.xlsm",
         {"doCalculate", "HasNumber", "CalculateAll", "CalculateSheet", "SortProgrammes", "FixColumnWidths",
          "hideNames", "RemoveHighlighting"}},
        {"with-vba-ooxml/issue281.xlsm", {"test"}},
        {"with-vba-ooxml/testVarious.xlsb", {"insertsText"}},
        {"with-vba-ooxml/macro04.xlsm", {"say_hello"}},
        {"with-vba-ooxml/0-www-crossref-org.lib.rivier.edu_education-files_suffix-generator.xlsm",
         {"CreateDOI", "Reset"}},
        {"with-vba-ooxml/VBA-Web - Blank.xlsm", {}, 64},
    };
    // One factory of the real engine serves every case.
    auto engine = excelfile::MakeExcelFileFactory();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ScriptedForm f;
        f.form.Excel = engine.get();
        // LoadMacroToCombo takes the workbook's path from the form's text box.
        f.text.SetText(Fixture(c.fixture));
        LoadMacroToCombo(f.form);

        // Each of these fixtures has procedures, so no message may appear.
        EXPECT_TRUE(f.prompts.shown.empty());
        std::vector<std::string> entries = f.ComboEntries();
        if (c.count >= 0)
            EXPECT_EQ(static_cast<long>(entries.size()), c.count);
        else
            EXPECT_EQ(entries, c.entries);
        // MacroCodes runs parallel to the list: entry k's whole text is MacroCodes[k].
        ASSERT_EQ(f.form.MacroCodes.size(), entries.size());
        // The first entry is selected, or none (-1) when the list is empty.
        EXPECT_EQ(f.combo.ListIndex(), entries.empty() ? -1 : 0);

        // Each text is the procedure from its declaration through its End
        // statement: a run of whole lines of its module, in catalogue order.
        std::vector<std::string> modules = StandardModuleCode(*engine, Fixture(c.fixture));
        // module and searchFrom carry over from one entry to the next, so each text must be found
        // in the same module after the previous text, or in a later module.
        std::size_t module = 0, searchFrom = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const std::string& text = f.form.MacroCodes[k];
            std::vector<std::string> lines = SplitLines(text);
            EXPECT_NE(lines.front().find(entries[k]), std::string::npos) << text;
            EXPECT_EQ(lines.back().rfind("End ", 0), 0u) << entries[k] << ":\n" << text;
            bool found = false;
            // No match, or a match that does not start a line, moves on to the next module from
            // its start; a match that starts a line stops the search, and the next entry is then
            // looked for after it.
            for (; module < modules.size() && !found; ++module, searchFrom = 0) {
                std::size_t at = modules[module].find(text, searchFrom);
                if (at == std::string::npos) continue;
                // A match starts a line when it is at position 0 or follows a CRLF.
                found = (at == 0 || modules[module].compare(at - 2, 2, "\r\n") == 0);
                searchFrom = at + text.size();
                if (found) break;
            }
            EXPECT_TRUE(found) << entries[k] << " is not a run of lines of its module in order:\n" << text;
        }
    }
}

// The fixtures' manifest names each standard module's procedures (or counts them),
// read from the files by another tool than ours: every workbook whose project can
// be read lists exactly that many, the named ones in module order.
TEST(CatalogueOnFixtures, ListsEveryProcedureTheManifestNames) {
    // The manifest is a markdown table kept with the fixtures.
    std::ifstream manifest(std::string(TOLVARIN_TEST_DATA) + "/fixtures/MANIFEST.md");
    ASSERT_TRUE(manifest);
    // Matches a table row whose first cell is a path under with-vba-xls or with-vba-ooxml, and
    // captures the text after "standard: " up to the next " \|".
    const std::regex row(R"(^\| ((?:with-vba-xls|with-vba-ooxml)/[^|]+?) \|.*?standard: (.*?) \\\|)");
    // Each module is written as NAME[contents], where the contents are "no procs", "N procs" or
    // procedure names separated by ", ".
    const std::regex module(R"(([^\s,\[]+)\[([^\]]*)\])");
    const std::regex counted(R"((\d+) procs)");
    auto engine = excelfile::MakeExcelFileFactory();
    int workbooks = 0;
    for (std::string line; std::getline(manifest, line);) {
        std::smatch found;
        // Rows that are not fixture rows, and rows marked "locked (DPB", are skipped.
        if (!std::regex_search(line, found, row) || line.find("locked (DPB") != std::string::npos) continue;
        const std::string fixture = found[1];
        SCOPED_TRACE(fixture);
        std::size_t expectedCount = 0;
        std::vector<std::string> named;
        const std::string modules = found[2];
        for (std::sregex_iterator m(modules.begin(), modules.end(), module), end; m != end; ++m) {
            const std::string inside = (*m)[2];
            std::smatch count;
            // "no procs" adds nothing; "N procs" adds N to the count without names; otherwise each
            // name adds one. For example "A[x, y] B[3 procs]" names {x, y} and expects 5.
            if (inside == "no procs") continue;
            if (std::regex_match(inside, count, counted)) {
                expectedCount += std::stoul(count[1]);
                continue;
            }
            std::size_t from = 0;
            for (;;) {
                const std::size_t comma = inside.find(", ", from);
                named.push_back(inside.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
                ++expectedCount;
                if (comma == std::string::npos) break;
                from = comma + 2;
            }
        }
        ScriptedForm f;
        f.form.Excel = engine.get();
        f.text.SetText(Fixture(fixture));
        LoadMacroToCombo(f.form);
        // Only a workbook without procedures says so.
        EXPECT_EQ(f.prompts.shown.empty(), expectedCount != 0);
        const std::vector<std::string> entries = f.ComboEntries();
        EXPECT_EQ(entries.size(), expectedCount);
        // Each named procedure is searched for after the previous one's place, so the named ones
        // must appear in order, while unnamed entries may lie between them.
        auto at = entries.begin();
        for (const std::string& name : named) {
            at = std::find(at, entries.end(), name);
            EXPECT_NE(at, entries.end()) << name << " is missing or out of order";
            if (at == entries.end()) break;
            ++at;
        }
        ++workbooks;
    }
    // At least 15 counted rows shows that the row pattern matched the manifest at all.
    EXPECT_GE(workbooks, 15);  // the manifest was read
}

// Each of these workbooks gives no entry: a stale entry and text are set up first, so the test
// also shows that the load clears them.
TEST(CatalogueOnFixtures, WorkbooksWithoutStandardModuleProceduresGiveAnEmptyListAndSaySo) {
    auto engine = excelfile::MakeExcelFileFactory();
    for (const char* fixture : {"with-vba-xls/12561-2.xls", "with-vba-xls/Test_git_issue_642.xls",
                                "with-vba-xls/39234.xls", "no-vba/empty.xls"}) {
        SCOPED_TRACE(fixture);
        ScriptedForm f;
        f.form.Excel = engine.get();
        f.combo.AddItem("stale");
        f.form.MacroCodes = {"Sub stale()\r\nEnd Sub"};
        f.text.SetText(Fixture(fixture));
        LoadMacroToCombo(f.form);
        // Seen holds the one exact message, built from the path and the standard no-procedures
        // reason.
        EXPECT_EQ(f.Seen(), std::vector<std::string>{MacroListEmptyMessage(Fixture(fixture), kNoStandardModuleProcedures)});
        EXPECT_EQ(f.prompts.shown.front().style, ui::vbOKOnly + ui::vbExclamation);
        EXPECT_TRUE(f.ComboEntries().empty());
        EXPECT_TRUE(f.form.MacroCodes.empty());
        EXPECT_EQ(f.combo.ListIndex(), -1);
    }
}

// The file is named like a workbook but cannot be opened as one.
TEST(CatalogueOnFixtures, AFileThatIsNoWorkbookIsToldPlainlyWithItsName) {
    auto engine = excelfile::MakeExcelFileFactory();
    ScriptedForm f;
    f.form.Excel = engine.get();
    f.text.SetText(Fixture("bad/too_small.xls"));
    // The load returns false when nothing could be listed.
    EXPECT_FALSE(LoadMacroToCombo(f.form));
    ASSERT_EQ(f.prompts.shown.size(), 1u);  // once, not again at 106, 138, 140, 142, which needed it
    EXPECT_TRUE(f.prompts.Reports().empty());
    EXPECT_EQ(f.prompts.shown.front().style, ui::vbOKOnly + ui::vbExclamation);
    // The message starts with the reason-less header for this path and goes on to say that the
    // file is not an Excel workbook.
    EXPECT_EQ(f.Seen().front().rfind(MacroListEmptyMessage(Fixture("bad/too_small.xls"), ""), 0), 0u);
    EXPECT_NE(f.Seen().front().find("not an Excel workbook"), std::string::npos);
}

// Three projects are locked and one file type cannot hold macros; each gives one message naming
// the path and the reason.
TEST(CatalogueOnFixtures, AWorkbookWhoseProceduresCannotBeReadLeavesTheListEmptyAndSaysWhyNamingIt) {
    auto engine = excelfile::MakeExcelFileFactory();
    const struct {
        const char* fixture;
        const char* why;
    } cases[] = {
        {"with-vba-ooxml/xlwings.xlam", "locked"},
        {"with-vba-xls/31749.xls", "locked"},
        {"with-vba-ooxml/form_pass_print.xlsm", "locked"},
        {"no-vba/55640.xlsx", "cannot hold macros"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ScriptedForm f;
        f.form.Excel = engine.get();
        const std::string path = Fixture(c.fixture);
        f.text.SetText(path);
        // The load returns false for every one of these.
        EXPECT_FALSE(LoadMacroToCombo(f.form));
        ASSERT_EQ(f.prompts.shown.size(), 1u);  // and no question about access to code projects
        const std::string& text = f.prompts.shown[0].text;
        // The header names the path in quotes and is followed by a blank line, and then the
        // reason.
        EXPECT_EQ(text.rfind("No macros can be listed from \"" + path + "\".\r\n\r\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
        EXPECT_TRUE(f.ComboEntries().empty());
    }
}

}  // namespace
}  // namespace tolvarin
