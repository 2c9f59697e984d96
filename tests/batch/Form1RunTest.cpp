// The main window driven for real on the offscreen platform, over copies of real
// workbooks read and written by the workbook engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>

#include "base/ErrorReport.h"
#include "app/Form1.h"
#include "batch/BatchRun.h"
#include "batch/MacroTransfer.h"
#include "platform/ui/qt/Form2.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/ui/qt/ProgressWindow.h"
#include "platform/ui/qt/QtPrompts.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

namespace fs = std::filesystem;

// The closing message of a run that changed each of its workbooks in place.
std::string EveryWorkbookChanged(int workbooks) {
    return "Done.\r\n\r\n" + std::to_string(workbooks) + " workbook(s) changed, 0 not changed.";
}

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
    std::map<std::string, std::string> saved;
    std::string Get(const std::string& key, const std::string& defaultText) override {
        if (auto found = saved.find(key); found != saved.end()) return found->second;
        return key == "Snapshot" ? "recorded" : defaultText;  // not a first start
    }
    void Save(const std::string& key, const std::string& text) override { saved[key] = text; }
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

    // remembered: the settings a window of an earlier start saved.
    explicit Rig(std::map<std::string, std::string> remembered = {}) {
        settings.saved = std::move(remembered);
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
            if (box.kind == "RunRefusalBox") {
                // By the name of the file it names first.
                const auto open = box.text.find('"');
                const std::string path = box.text.substr(open + 1, box.text.find('"', open + 1) - open - 1);
                seen.push_back("refused " + fs::path(path).filename().string());
                continue;
            }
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
                              "refused xlwings.xlam",  // project locked
                              "refused too_small.xls",  // no workbook; 55640.xlsx is told by its row alone
                              MacroEnabledCopiesQuestion({paths[9]}),  // answered No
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
    EXPECT_EQ(rig.Seen(), std::vector<std::string>{EveryWorkbookChanged(2)});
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

// Copies of fixtures in a folder of their own, numbered so copies of one never meet.
class WorkFolder {
public:
    std::string Copy(const std::string& fixture) {
        const std::string path = dir_.path().toStdString() + "/" + std::to_string(++copies_) + "-" +
                                 fs::path(fixture).filename().string();
        fs::copy_file(Fixture(fixture), path);
        return path;
    }

private:
    QTemporaryDir dir_;
    int copies_ = 0;
};

const std::vector<std::string> kTenBadKinds = {
    "bad/60284.xls",                        // Excel 95 and encrypted
    "bad/Test_Issue_12556_corrupt.xls",     // truncated compound file
    "bad/agile_AES256_SHA512_CBC_pwd_password.xlsx",  // encrypted package
    "bad/clusterfuzz-testcase-minimized-XLSX2CSVFuzzer-5636439151607808.xlsx",  // truncated ZIP
    "bad/oleloop.xls",                      // compound file whose chain loops
    "bad/password.xls",                     // encrypted workbook
    "bad/testEXCEL_95.xls",                 // Excel 95
    "bad/too_small.xls",                    // no workbook at all
    "with-vba-ooxml/xlwings.xlam",          // locked project
    "no-vba/55640.xlsx",                    // cannot hold macros
};

// What a run tells of a workbook it cannot change: the first failure of the
// contract calls that the run and the transfer make, made here before the run, and
// the box it shows (a plain one for what the user can mend, the report for a
// fault, none for a format without macros, which its row tells).
struct ExpectedRefusal {
    std::string reason;
    std::string box;
};

ExpectedRefusal ExpectedReport(excelfile::ExcelFactory& engine, const std::string& path, const std::string& code) {
    std::optional<ExpectedRefusal> refusal;
    auto fails = [&](const std::string& location, long statement, const std::function<void()>& call) {
        try {
            call();
            return false;
        } catch (const Failure& failure) {
            const std::string why = failure.what();
            if (failure.Kind() == FailureKind::CannotHoldMacros) refusal = ExpectedRefusal{why, ""};
            else if (IsExpectedCondition(failure.Kind())) refusal = ExpectedRefusal{why, why};
            else refusal = ExpectedRefusal{why, ErrorReportText(why, location, statement)};
        } catch (const std::exception& failure) {
            refusal = ExpectedRefusal{failure.what(), ErrorReportText(failure.what(), location, statement)};
        }
        return true;
    };
    auto application = engine.CreateApplication();
    std::shared_ptr<excelfile::Workbook> book;
    std::shared_ptr<excelfile::VBProject> project;
    std::shared_ptr<excelfile::VBComponent> component;
    std::shared_ptr<excelfile::CodeModule> module;
    if (fails(kPushButton7Location, 112, [&] { book = application->Workbooks()->Open(path); }) ||
        fails(kAddSelectedMacroToExcelLocation, 100, [&] { project = book->VBProject(); }) ||
        fails(kAddSelectedMacroToExcelLocation, 102,
              [&] { component = project->VBComponents()->Add(excelfile::vbext_ct_StdModule); }) ||
        fails(kAddSelectedMacroToExcelLocation, 104, [&] { module = component->CodeModule(); }) ||
        fails(kAddSelectedMacroToExcelLocation, 108, [&] { module->AddFromString(code); }) ||
        fails(kPushButton7Location, 122, [&] { book->Save(); }))
        return *refusal;
    return {"this workbook takes the macro", ""};
}

void ChooseSquareMacro(Rig& rig) {
    rig.dialog.answers = {Fixture("with-vba-xls/SquareMacro.xls")};
    rig.window->PushButton1->click();
    ASSERT_EQ(rig.window->Combo1->count(), 3);
    rig.prompts.shown.clear();
}

ui::ProgressWindow& ProgressOf(Rig& rig) {
    auto* window = dynamic_cast<ui::ProgressWindow*>(rig.window->findChild<QDialog*>("ProgressWindow"));
    if (window == nullptr) throw std::runtime_error("the main window has no progress window");
    return *window;
}

TEST(Form1Run, ARunOverGoodAndBadWorkbooksShowsOneReportPerBadOneAndItsProgress) {
    Rig rig;
    ChooseSquareMacro(rig);
    WorkFolder work;
    std::vector<ExpectedRefusal> expectedReports;
    std::vector<std::string> paths;
    for (const std::string& bad : kTenBadKinds) {
        paths.push_back(work.Copy("no-vba/empty.xls"));
        paths.push_back(work.Copy(bad));
        expectedReports.push_back(ExpectedReport(*rig.excel->engine, paths.back(), rig.form().MacroCodes[0]));
    }
    paths.push_back(work.Copy("with-vba-ooxml/SimpleMacro.xlsm"));
    for (const auto& path : paths) rig.window->List().Add(path);

    ui::ProgressWindow& progress = ProgressOf(rig);
    std::vector<std::string> rowsShown;
    bool alwaysShown = true;
    rig.form().DoEvents = [&] {
        alwaysShown = alwaysShown && progress.isVisible();
        const std::string text = progress.rowLabel->text().toStdString();
        if (rowsShown.empty() || rowsShown.back() != text) rowsShown.push_back(text);
        QApplication::processEvents();
    };
    rig.window->PushButton7->click();

    std::vector<std::string> boxes, expectedBoxes;
    for (std::size_t i = 0; i + 1 < rig.prompts.shown.size(); ++i) {
        if (rig.prompts.shown[i].text.rfind("1 workbook(s) cannot hold macros", 0) == 0) continue;  // the offer at the end
        boxes.push_back(rig.prompts.shown[i].text);
    }
    for (const ExpectedRefusal& refusal : expectedReports)
        if (!refusal.box.empty()) expectedBoxes.push_back(refusal.box);
    EXPECT_EQ(boxes, expectedBoxes);
    EXPECT_EQ(rig.Seen().back(), "Done.\r\n\r\n11 workbook(s) changed, 10 not changed.");
    const std::string& details = rig.prompts.shown.back().details;
    for (std::size_t i = 0; i < kTenBadKinds.size(); ++i)
        EXPECT_NE(details.find(paths[2 * i + 1] + ": " + expectedReports[i].reason), std::string::npos)
            << kTenBadKinds[i];
    std::vector<std::string> everyRow;
    for (std::size_t row = 1; row <= paths.size(); ++row) everyRow.push_back(ui::RowOfRowsText(row, paths.size()));
    EXPECT_EQ(rowsShown, everyRow);
    EXPECT_TRUE(alwaysShown);
    EXPECT_FALSE(progress.isVisible());
}

TEST(Form1Run, StopAfterTheThirdRowEndsTheRunAndCountsTheRowsNotReached) {
    Rig rig;
    ChooseSquareMacro(rig);
    WorkFolder work;
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) paths.push_back(work.Copy("no-vba/empty.xls"));
    for (const auto& path : paths) rig.window->List().Add(path);
    const std::string untouched = Bytes(paths[0]);

    ui::ProgressWindow& progress = ProgressOf(rig);
    rig.form().DoEvents = [&] {
        // The click waits in the queue like a user's, while the third row works.
        if (progress.rowLabel->text() == "row 3 of 6" && progress.stopButton->isEnabled())
            QMetaObject::invokeMethod(progress.stopButton, "click", Qt::QueuedConnection);
        QApplication::processEvents();
    };
    rig.window->PushButton7->click();

    EXPECT_EQ(rig.Seen(), std::vector<std::string>{
                              "Done.\r\n\r\n3 workbook(s) changed, 0 not changed.\r\nStopped after row 3; 3 rows not reached."});
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Bytes(paths[i]) == untouched, i >= 3) << paths[i];
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(rig.form().Pointer->MousePointer(), ui::kPointerDefault);
}

TEST(Form1Run, YesToTheQuestionSavesMacroEnabledCopiesOfTheWorkbooksThatCannotHoldMacros) {
    Rig rig;
    ChooseSquareMacro(rig);
    WorkFolder work;
    const std::vector<std::string> paths = {work.Copy("no-vba/empty.xls"), work.Copy("no-vba/55640.xlsx"),
                                            work.Copy("../generated/55640.xltx"), work.Copy("no-vba/55640.xlsx")};
    const std::string folder = fs::path(paths[0]).parent_path().string();
    const std::string xlsm = folder + "/2-55640.xlsm", xltm = folder + "/3-55640.xltm", taken = folder + "/4-55640.xlsm";
    std::ofstream(taken) << "mine";
    std::map<std::string, std::string> before;
    for (const auto& path : paths) {
        before[path] = Bytes(path);
        rig.window->List().Add(path);
    }

    rig.prompts.msgBoxAnswers = {ui::vbYes};
    rig.window->PushButton7->click();

    const std::string question = MacroEnabledCopiesQuestion({paths[1], paths[2], paths[3]});
    EXPECT_EQ(question, "3 workbook(s) cannot hold macros:\r\n" + paths[1] + "\r\n" + paths[2] + "\r\n" + paths[3] +
                            "\r\n\r\nSave macro-enabled copies beside them?");
    EXPECT_EQ(rig.Seen(), (std::vector<std::string>{
                              question,
                              "refused 4-55640.xlsm",  // there already
                              "Done.\r\n\r\n3 workbook(s) changed (2 of them as macro-enabled copies), 1 not changed.",
                          }));
    EXPECT_EQ(rig.prompts.shown[0].style, ui::vbYesNo);
    const std::string& details = rig.prompts.shown.back().details;
    EXPECT_EQ(details.rfind("Saved as macro-enabled copies:\r\n" + paths[1] + ": " + xlsm + "\r\n" + paths[2] + ": " +
                                xltm + "\r\n\r\nNot changed:\r\n" + paths[3] + ": \"" + taken + "\" already exists",
                            0),
              0u)
        << details;

    EXPECT_NE(Bytes(paths[0]), before[paths[0]]);
    for (std::size_t i = 1; i < paths.size(); ++i) EXPECT_EQ(Bytes(paths[i]), before[paths[i]]) << paths[i];
    EXPECT_EQ(Bytes(taken), "mine");
    for (const std::string& copy : {xlsm, xltm}) {
        const std::vector<Module> modules = ReadModules(*rig.excel->engine, copy);
        ASSERT_FALSE(modules.empty()) << copy;
        EXPECT_EQ(modules.back().type, excelfile::vbext_ct_StdModule);
        EXPECT_EQ(modules.back().code, rig.form().MacroCodes[0]);
    }
    EXPECT_EQ(rig.form().Pointer->MousePointer(), ui::kPointerDefault);
}

TEST(Form1Run, AWorkbookListedTwiceIsWorkedOnOnceAndItsLaterRowsNameTheRowThatDidEvenWhenThatWasACopy) {
    Rig rig;
    ChooseSquareMacro(rig);
    WorkFolder work;
    const std::string xlsx = work.Copy("no-vba/55640.xlsx");
    const std::string xls = work.Copy("no-vba/empty.xls");
    const std::string folder = fs::path(xls).parent_path().string();
    const std::string link = folder + "/link.xls";
    fs::create_symlink(xls, link);
    for (const std::string& path : {xlsx, xls, xlsx, link}) rig.window->List().Add(path);

    rig.prompts.msgBoxAnswers = {ui::vbYes};
    rig.window->PushButton7->click();

    // The .xlsx is refused once and copied once; its second row waits for neither.
    EXPECT_EQ(rig.Seen(), (std::vector<std::string>{
                              MacroEnabledCopiesQuestion({xlsx}),
                              "Done.\r\n\r\n2 workbook(s) changed (1 of them as macro-enabled copies), 0 not changed, "
                              "2 listed twice.",
                          }));
    const std::string& details = rig.prompts.shown.back().details;
    EXPECT_NE(details.find("Listed twice:\r\n" + xlsx + ": listed twice: changed once (row 1)\r\n" + link +
                           ": listed twice: changed once (row 2)\r\n"),
              std::string::npos)
        << details;
    const std::vector<Module> modules = ReadModules(*rig.excel->engine, xls);
    EXPECT_EQ(std::count_if(modules.begin(), modules.end(),
                            [](const Module& m) { return m.type == excelfile::vbext_ct_StdModule; }),
              1);
}

TEST(Form1Run, ARefusalKeptForTheEndIsNoFailureOnceItsCopyIsSaved) {
    Rig rig;
    ChooseSquareMacro(rig);
    WorkFolder work;
    rig.window->List().Add(work.Copy("no-vba/55640.xlsx"));
    rig.window->List().Add(work.Copy("no-vba/55640.xlsx"));
    rig.prompts.runReportAnswers = {ui::ReportChoice{false, true}};  // the rest only at the end
    rig.prompts.msgBoxAnswers = {ui::vbYes};
    rig.window->PushButton7->click();
    EXPECT_EQ(rig.Seen(), (std::vector<std::string>{
                              MacroEnabledCopiesQuestion({rig.form().ListView1->Text(1), rig.form().ListView1->Text(2)}),
                              "Done.\r\n\r\n2 workbook(s) changed (2 of them as macro-enabled copies), 0 not changed."}));
    const std::string& details = rig.prompts.shown.back().details;
    EXPECT_EQ(details.find("Failures not shown"), std::string::npos) << details;
    EXPECT_EQ(details.find("Not changed"), std::string::npos) << details;
}

// With the skip box ticked, a second run over workbooks whose copies the first saved
// finds each copy holding the macro: already present, and no copy is written again.
// A copy holding another macro is still refused, as its name is taken.
TEST(Form1Run, ASecondRunFindsTheCopiesOfTheFirstHoldingTheMacroAndCountsThemAlreadyPresent) {
    Rig rig;
    ChooseSquareMacro(rig);
    rig.window->Check1->setChecked(true);
    WorkFolder work;
    const std::vector<std::string> paths = {work.Copy("no-vba/55640.xlsx"), work.Copy("../generated/55640.xltx"),
                                            work.Copy("no-vba/55640.xlsx")};
    const std::string folder = fs::path(paths[0]).parent_path().string();
    const std::vector<std::string> copies = {folder + "/1-55640.xlsm", folder + "/2-55640.xltm",
                                             folder + "/3-55640.xlsm"};
    rig.window->List().Add(paths[0]);
    rig.window->List().Add(paths[1]);
    rig.prompts.msgBoxAnswers = {ui::vbYes};
    rig.window->PushButton7->click();
    ASSERT_EQ(rig.prompts.shown.back().text,
              "Done.\r\n\r\n2 workbook(s) changed (2 of them as macro-enabled copies), 0 not changed.");
    // The third copy holds another macro of the same macro workbook.
    rig.window->Combo1->setCurrentIndex(1);
    rig.window->List().Clear();
    rig.window->List().Add(paths[2]);
    rig.prompts.shown.clear();
    rig.prompts.msgBoxAnswers = {ui::vbYes};
    rig.window->PushButton7->click();
    ASSERT_EQ(rig.prompts.shown.back().text,
              "Done.\r\n\r\n1 workbook(s) changed (1 of them as macro-enabled copies), 0 not changed.");
    rig.window->Combo1->setCurrentIndex(0);

    std::map<std::string, std::string> before;
    for (const auto& path : paths) before[path] = Bytes(path);
    for (const auto& copy : copies) before[copy] = Bytes(copy);
    rig.window->List().Clear();
    for (const auto& path : paths) rig.window->List().Add(path);
    rig.prompts.shown.clear();
    rig.prompts.msgBoxAnswers = {ui::vbYes};
    rig.window->PushButton7->click();

    EXPECT_EQ(rig.Seen(), (std::vector<std::string>{
                              // The copies of the first two hold the macro: only the third is offered.
                              MacroEnabledCopiesQuestion({paths[2]}),
                              "refused 3-55640.xlsm",  // it holds ONE, not SQR
                              "Done.\r\n\r\n0 workbook(s) changed, 2 already present, 1 not changed.",
                          }));
    EXPECT_EQ(rig.prompts.shown.back().details.rfind("Already present in macro-enabled copies:\r\n" + paths[0] + ": " +
                                                         copies[0] + "\r\n" + paths[1] + ": " + copies[1] +
                                                         "\r\n\r\nNot changed:\r\n" + paths[2] + ": \"" +
                                                         copies[2] + "\" already exists",
                                                     0),
              0u)
        << rig.prompts.shown.back().details;
    for (const auto& [path, bytes] : before) EXPECT_EQ(Bytes(path), bytes) << path;
}

TEST(Form1Run, NoToTheQuestionLeavesTheRunAsItWasAndARunWithoutSuchWorkbooksAsksNothing) {
    Rig rig;
    ChooseSquareMacro(rig);
    WorkFolder work;
    const std::string xls = work.Copy("no-vba/empty.xls"), xlsx = work.Copy("no-vba/55640.xlsx");
    const std::string untouched = Bytes(xlsx);
    rig.window->List().Add(xls);
    rig.window->List().Add(xlsx);
    rig.window->PushButton7->click();  // the question is answered No
    EXPECT_EQ(rig.Seen(), (std::vector<std::string>{MacroEnabledCopiesQuestion({xlsx}),
                                                    "Done.\r\n\r\n1 workbook(s) changed, 1 not changed."}));
    EXPECT_EQ(Bytes(xlsx), untouched);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(xls).parent_path()), fs::directory_iterator()), 2);

    rig.prompts.shown.clear();
    rig.window->List().Clear();
    rig.window->List().Add(xls);
    rig.window->PushButton7->click();
    EXPECT_EQ(rig.Seen(), std::vector<std::string>{EveryWorkbookChanged(1)});
}

// Answers the boxes the real prompts show, as a user would, and records them.
class BoxAnswerer {
public:
    struct Seen {
        std::string text, details;
        bool hadCheckBox = false;
    };
    std::vector<Seen> seen;
    bool tickCheckBox = true;

    BoxAnswerer() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }

private:
    void answer() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible() || answered_.contains(box)) continue;
            answered_.insert(box);
            seen.push_back({box->text().toStdString(), box->detailedText().toStdString(), box->checkBox() != nullptr});
            if (box->checkBox() != nullptr && tickCheckBox) box->checkBox()->setChecked(true);
            // A question is answered No, as its Escape button does.
            QAbstractButton* button = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok) : box->button(QMessageBox::No);
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
        }
    }
    QTimer timer_;
    QSet<QMessageBox*> answered_;
};

TEST(Form1Run, TheReportsCheckBoxKeepsTheRunsFurtherFailuresForTheClosingDetails) {
    Rig rig;
    ChooseSquareMacro(rig);
    ui::QtPrompts boxes;
    boxes.SetApplicationTitle("Tolvarin");
    rig.form().Prompts = &boxes;
    WorkFolder work;
    const std::vector<std::string> paths = {work.Copy("bad/too_small.xls"), work.Copy("no-vba/empty.xls"),
                                            work.Copy("bad/oleloop.xls"), work.Copy("no-vba/55640.xlsx")};
    const std::string firstReport = ExpectedReport(*rig.excel->engine, paths[0], rig.form().MacroCodes[0]).box;
    for (const auto& path : paths) rig.window->List().Add(path);

    BoxAnswerer user;
    rig.window->PushButton7->click();

    ASSERT_EQ(user.seen.size(), 3u);
    EXPECT_TRUE(user.seen[0].hadCheckBox);
    EXPECT_EQ(user.seen[0].text, ui::DisplayLineBreaks(firstReport));
    // The question about 55640.xlsx is still asked; its row alone told of it.
    EXPECT_EQ(user.seen[1].text, ui::DisplayLineBreaks(MacroEnabledCopiesQuestion({paths[3]})));
    EXPECT_FALSE(user.seen[2].hadCheckBox);
    EXPECT_EQ(user.seen[2].text, "Done.\n\n1 workbook(s) changed, 3 not changed.");
    const std::string& details = user.seen[2].details;
    const std::size_t kept = details.find("Failures not shown during the run:");
    ASSERT_NE(kept, std::string::npos) << details;
    EXPECT_EQ(details.find(paths[0] + ": ", kept), std::string::npos);  // it was shown
    EXPECT_NE(details.find(paths[2] + ": ", kept), std::string::npos);
    EXPECT_EQ(details.find(paths[3] + ": ", kept), std::string::npos);
    EXPECT_NE(details.find(paths[3] + ": "), std::string::npos);
}

TEST(Form1Run, TheSkipCheckBoxSitsUnderTheMacroListIsRememberedAndSkipsWorkbooksThatHoldTheMacro) {
    Rig rig;
    QCheckBox* box = rig.window->Check1;
    EXPECT_EQ(box->text().toStdString(), "Skip workbooks that already contain this macro");
    EXPECT_FALSE(box->isChecked());
    rig.window->resize(1024, 700);
    rig.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.window.get()));
    ASSERT_EQ(rig.window->size(), QSize(1024, 700));

    // In the macro frame, under the macro list, its caption whole, over no other control.
    const auto place = [&](QWidget* widget) { return QRect(widget->mapTo(rig.window.get(), QPoint(0, 0)), widget->size()); };
    const QRect boxPlace = place(box);
    EXPECT_TRUE(place(rig.window->Frame1).contains(boxPlace));
    EXPECT_GE(boxPlace.top(), place(rig.window->Combo1).bottom());
    EXPECT_GE(box->width(), box->sizeHint().width());
    EXPECT_GE(box->height(), box->sizeHint().height());
    for (QWidget* other : std::initializer_list<QWidget*>{
             rig.window->ListView1, rig.window->PushButton1, rig.window->PushButton2, rig.window->PushButton3,
             rig.window->PushButton4, rig.window->PushButton5, rig.window->PushButton6, rig.window->PushButton7,
             rig.window->PushButton8, rig.window->Label1, rig.window->Label2, rig.window->Text1, rig.window->Combo1})
        EXPECT_FALSE(boxPlace.intersects(place(other))) << other->objectName().toStdString();

    // Tab goes from "View Code" (on once there is a macro to view) to the box and
    // on to the start button.
    ChooseSquareMacro(rig);
    rig.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.window.get()));
    rig.window->PushButton2->setFocus();
    QTest::keyClick(rig.window->PushButton2, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), box);
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rig.window->PushButton7);

    // Ticked with the mouse on its box, remembered for the next start.
    const QPoint onTheBox(box->height() / 2, box->height() / 2);
    QTest::mouseClick(box, Qt::LeftButton, {}, onTheBox);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(rig.settings.saved["SkipPresent"], "True");
    EXPECT_TRUE(Rig(rig.settings.saved).window->Check1->isChecked());

    // A run, then the same run again: the second leaves every workbook alone.
    ChooseSquareMacro(rig);
    WorkFolder work;
    const std::vector<std::string> paths = {work.Copy("with-vba-xls/SimpleMacro.xls"), work.Copy("no-vba/empty.xltm"),
                                            work.Copy("with-vba-ooxml/testVarious.xlsb")};
    for (const auto& path : paths) rig.window->List().Add(path);
    rig.window->PushButton7->click();
    EXPECT_EQ(rig.Seen(), std::vector<std::string>{EveryWorkbookChanged(3)});
    std::map<std::string, std::string> saved;
    for (const auto& path : paths) saved[path] = Bytes(path);
    rig.prompts.shown.clear();
    rig.window->PushButton7->click();
    EXPECT_EQ(rig.Seen(), std::vector<std::string>{"Done.\r\n\r\n0 workbook(s) changed, 3 already present."});
    for (const auto& path : paths) EXPECT_TRUE(Bytes(path) == saved[path]) << path << " changed";

    // Unticked, a run adds the macro again as it always has.
    QTest::mouseClick(box, Qt::LeftButton, {}, onTheBox);
    EXPECT_EQ(rig.settings.saved["SkipPresent"], "False");
    rig.prompts.shown.clear();
    rig.window->PushButton7->click();
    EXPECT_EQ(rig.Seen(), std::vector<std::string>{EveryWorkbookChanged(3)});
    for (const auto& path : paths) {
        const std::vector<Module> modules = ReadModules(*rig.excel->engine, path);
        ASSERT_GE(modules.size(), 2u);
        EXPECT_EQ(modules.back().code, modules[modules.size() - 2].code) << path;
        EXPECT_EQ(modules.back().code, rig.form().MacroCodes[0]) << path;
    }
}

// How long this thread has waited for a processor: on a busy machine the run's
// thread is ready but not running, which holds the event loop up for the machine's
// sake, not the run's. Zero where the kernel does not say.
std::chrono::nanoseconds WaitedForProcessor() {
    std::ifstream schedstat("/proc/thread-self/schedstat");
    long long running = 0, waiting = 0;
    schedstat >> running >> waiting;
    return std::chrono::nanoseconds(schedstat ? waiting : 0);
}

// The longest gap is printed, not asserted: timing targets live in benchmarks, and
// a save's flush to a busy disk alone can take longer than the target here.
TEST(Form1Run, TheEventLoopTurnsBetweenTheStepsOfEveryRowOfAThousandRowRun) {
    constexpr int kRows = 1000;
    // Before the row, after opening, after the transfer, after the save; more while
    // a group of saves waits for the disk.
    constexpr long kTurnsPerRow = 4;
    Rig rig;
    ChooseSquareMacro(rig);
    rig.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.window.get()));
    WorkFolder work;
    for (int i = 0; i < kRows; ++i) rig.window->List().Add(work.Copy("no-vba/empty.xls"));

    // The gaps between turns of the event loop, as the folder scan measures them,
    // less the time the thread only waited for a processor.
    using Clock = std::chrono::steady_clock;
    Clock::time_point last{};
    std::chrono::nanoseconds lastWaited{};
    Clock::duration longest{}, longestOnTheClock{};
    long turns = 0;
    long longestBefore = 0;  // the turn that ended the longest gap
    rig.form().DoEvents = [&] {
        const auto now = Clock::now();
        const auto waited = WaitedForProcessor();
        if (turns > 0) {
            const Clock::duration gap = (now - last) - (waited - lastWaited);
            if (gap > longest) {
                longest = gap;
                longestBefore = turns;
            }
            longestOnTheClock = std::max(longestOnTheClock, now - last);
        }
        ++turns;
        QApplication::processEvents();
        last = Clock::now();
        lastWaited = WaitedForProcessor();
    };
    rig.window->PushButton7->click();

    EXPECT_EQ(rig.Seen(), std::vector<std::string>{EveryWorkbookChanged(kRows)});
    EXPECT_GE(turns, kRows * kTurnsPerRow);
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    RecordProperty("longest_gap_ms", std::to_string(ms(longest)));
    std::cout << "longest gap between event loop turns: " << ms(longest) << " ms (before turn " << longestBefore
              << " of " << turns << "), " << ms(longestOnTheClock) << " ms on the clock\n";
}

}  // namespace
}  // namespace tolvarin
