// The main window driven for real on the offscreen platform, over copies of real
// workbooks read and written by the workbook engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/Form1.h"
#include "excel/Form2.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedFileDialog;
using testing::ScriptedPrompts;
using testing::ScriptedShell;

std::string Fixture(const std::string& name) { return std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + name; }

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StartedSettings : public settings::SettingsStore {
public:
    std::string Get(const std::string& key, const std::string& defaultText) override {
        return key == "Snapshot" ? "recorded" : defaultText;  // not a first start
    }
    void Save(const std::string&, const std::string&) override {}
};

// The engine, with a look at the window's pointer whenever a row opens its workbook.
class PointerWatchingExcel : public excelfile::ExcelFactory {
public:
    std::shared_ptr<excelfile::ExcelFactory> engine = excelfile::MakeExcelFileFactory();
    std::function<int()> pointer;
    std::vector<int> seen;
    std::shared_ptr<excelfile::Application> CreateApplication() override {
        if (pointer) seen.push_back(pointer());
        return engine->CreateApplication();
    }
};

struct Module {
    std::string name;
    int type;
    std::string code;
};

std::vector<Module> ReadModules(excelfile::ExcelFactory& excel, const std::string& path) {
    auto application = excel.CreateApplication();
    auto workbook = application->Workbooks()->Open(path);
    std::vector<Module> modules;
    auto components = workbook->VBProject()->VBComponents();
    for (long i = 1; i <= components->Count(); ++i) {
        auto component = components->Item(i);
        auto code = component->CodeModule();
        modules.push_back({component->Name(), component->Type(),
                           code->CountOfLines() > 0 ? code->Lines(1, code->CountOfLines()) : ""});
    }
    application->Quit();
    return modules;
}

struct Rig {
    ScriptedPrompts prompts;
    StartedSettings settings;
    ScriptedShell shell;
    ScriptedFileDialog dialog;
    std::shared_ptr<PointerWatchingExcel> excel = std::make_shared<PointerWatchingExcel>();
    int ended = 0;
    std::unique_ptr<Form1> window;

    Rig() {
        prompts.SetApplicationTitle("Tolvarin");
        Form1Services services;
        services.prompts = &prompts;
        services.settings = &settings;
        services.excel = excel;
        services.shell = &shell;
        services.random = [] { return 0.5; };
        services.endProgram = [this] { ++ended; };
        services.programFolder = TOLVARIN_BINARY_DIR;
        services.fileDialog = &dialog;
        window = std::make_unique<Form1>(services);
        excel->pointer = [this] { return window->Context().Pointer->MousePointer(); };
        window->Form_Load();
    }
    AppContext& form() { return window->Context(); }

    std::vector<std::string> ComboEntries() {
        std::vector<std::string> entries;
        for (int i = 0; i < window->Combo1->count(); ++i) entries.push_back(window->Combo1->itemText(i).toStdString());
        return entries;
    }

    // Error reports as "Procedure line", other boxes by their text.
    std::vector<std::string> Seen() {
        std::vector<std::string> seen;
        for (const auto& box : prompts.shown) {
            if (box.title != "Application Error") {
                seen.push_back(box.text);
                continue;
            }
            auto name = box.text.find('.', box.text.rfind("\r\nin ")) + 1;
            auto at = box.text.find(" at line ", name);
            seen.push_back(box.text.substr(name, at - name) + " " +
                           box.text.substr(at + 9, box.text.find('\r', at + 1) - at - 9));
        }
        return seen;
    }
};

TEST(Form1Run, ChoosesTheMacroWorkbookShowsItsCodeAndAppliesItToEveryKindOfWorkbook) {
    Rig rig;
    ASSERT_TRUE(rig.prompts.shown.empty());
    ASSERT_EQ(rig.ended, 0);

    // "..." with the add-files dialog's multiple selection left on.
    const std::string macroBook = Fixture("with-vba-xls/SquareMacro.xls");
    rig.dialog.Flags = ui::cdlOFNAllowMultiselect | ui::cdlOFNExplorer;
    rig.dialog.answers = {macroBook};
    rig.window->PushButton1->click();
    EXPECT_EQ(rig.dialog.shownFlags.at(0) & ui::cdlOFNAllowMultiselect, 0);
    EXPECT_EQ(rig.window->Text1->text().toStdString(), macroBook);
    ASSERT_EQ(rig.ComboEntries(), (std::vector<std::string>{"SQR", "ONE", "TWO"}));
    EXPECT_EQ(rig.window->Combo1->currentIndex(), 0);
    const std::vector<Module> macroModules = ReadModules(*rig.excel->engine, macroBook);
    const std::string& moduleCode = macroModules.back().code;  // UserDefinedFunctions
    ASSERT_EQ(rig.form().MacroCodes.size(), 3u);
    for (const auto& text : rig.form().MacroCodes) EXPECT_NE(moduleCode.find(text), std::string::npos) << text;
    EXPECT_EQ(rig.form().MacroCodes[2], "Function TWO()\r\n    TWO = 2\r\nEnd Function");

    // "View Code" with entry 2 selected.
    rig.window->Combo1->setCurrentIndex(2);
    QString shown;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* code = dynamic_cast<Form2*>(widget); code && code->isVisible()) {
                shown = code->Text1->toPlainText();
                code->PushButton3->click();
            }
    });
    rig.window->PushButton2->click();
    EXPECT_EQ(shown.toStdString(), "Function TWO()\n    TWO = 2\nEnd Function");

    // Copies of workbooks of every kind, with ones that cannot take the macro among them.
    QTemporaryDir work;
    const std::vector<std::pair<std::string, bool>> books = {
        {"with-vba-xls/SimpleMacro.xls", true},       {"with-vba-xls/39234.xls", true},
        {"no-vba/empty.xls", true},                   {"no-vba/testEXCEL_template.xlt", true},
        {"no-vba/embedded-simple-2007.xla", true},    {"with-vba-ooxml/xlwings.xlam", false},
        {"with-vba-ooxml/SimpleMacro.xlsm", true},    {"with-vba-ooxml/testVarious.xlsb", true},
        {"no-vba/empty.xltm", true},                  {"no-vba/55640.xlsx", false},
        {"bad/too_small.xls", false},
    };
    std::vector<std::string> paths;
    std::map<std::string, std::string> before;
    std::map<std::string, std::vector<Module>> modulesBefore;
    for (const auto& [fixture, changes] : books) {
        std::string path = work.path().toStdString() + "/" + fs::path(fixture).filename().string();
        fs::copy_file(Fixture(fixture), path);
        paths.push_back(path);
        before[path] = Bytes(path);
        if (changes) modulesBefore[path] = ReadModules(*rig.excel->engine, path);
        rig.window->List().Add(path);
    }
    rig.excel->seen.clear();
    rig.window->PushButton7->click();

    EXPECT_EQ(rig.Seen(), (std::vector<std::string>{
                              "ExcelExtract.AddSelectedMacroToExcel 102",  // xlwings.xlam: project locked
                              "ExcelExtract.AddSelectedMacroToExcel 104",
                              "ExcelExtract.AddSelectedMacroToExcel 108",
                              "Form1.PushButton7_Click 122",  // 55640.xlsx cannot hold macros
                              "Form1.PushButton7_Click 112",  // too_small.xls is no workbook
                              "Form1.PushButton7_Click 116",
                              "ExcelExtract.AddSelectedMacroToExcel 100",
                              "ExcelExtract.AddSelectedMacroToExcel 102",
                              "ExcelExtract.AddSelectedMacroToExcel 104",
                              "ExcelExtract.AddSelectedMacroToExcel 108",
                              "Form1.PushButton7_Click 122",
                              "Form1.PushButton7_Click 124",
                              "Done.\r\n\r\n8 workbook(s) changed, 3 not changed.",
                          }));
    EXPECT_EQ(rig.excel->seen, std::vector<int>(books.size(), ui::kPointerBusy));
    EXPECT_EQ(rig.form().Pointer->MousePointer(), ui::kPointerDefault);

    for (std::size_t i = 0; i < books.size(); ++i) {
        const std::string& path = paths[i];
        SCOPED_TRACE(path);
        if (!books[i].second) {
            EXPECT_EQ(Bytes(path), before[path]);
            continue;
        }
        std::vector<Module> after = ReadModules(*rig.excel->engine, path);
        ASSERT_EQ(after.size(), modulesBefore[path].size() + 1);
        EXPECT_EQ(after.back().type, excelfile::vbext_ct_StdModule);
        EXPECT_EQ(after.back().code, "Function TWO()\r\n    TWO = 2\r\nEnd Function");
        for (std::size_t m = 0; m + 1 < after.size(); ++m) EXPECT_EQ(after[m].code, modulesBefore[path][m].code);
    }

    // Twice over the same files: a second module with the same code.
    rig.prompts.shown.clear();
    rig.window->List().Clear();
    rig.window->List().Add(paths[0]);
    rig.window->List().Add(paths[6]);
    rig.window->PushButton7->click();
    EXPECT_EQ(rig.Seen(), std::vector<std::string>{"Done."});
    for (const std::string& path : {paths[0], paths[6]}) {
        std::vector<Module> after = ReadModules(*rig.excel->engine, path);
        ASSERT_EQ(after.size(), modulesBefore[path].size() + 2);
        EXPECT_EQ(after[after.size() - 2].code, after.back().code);
        EXPECT_NE(after[after.size() - 2].name, after.back().name);
    }
}

TEST(Form1Run, EmptyListAndEmptyMacroListAreToldBeforeAnythingRuns) {
    Rig rig;
    rig.excel->seen.clear();
    rig.window->PushButton7->click();
    rig.window->List().Add(Fixture("no-vba/empty.xls"));
    rig.window->PushButton7->click();
    EXPECT_EQ(rig.Seen(), (std::vector<std::string>{"You forgot to add Excel file(s)", "No macro to apply."}));
    EXPECT_TRUE(rig.excel->seen.empty());
}

}  // namespace
}  // namespace tolvarin
