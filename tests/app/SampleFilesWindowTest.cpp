// The whole product on the shipped samples, through the real window and the real engine.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "app/SampleFiles.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "app/Form1TestKit.h"

namespace tolvarin {
namespace {

namespace fs = std::filesystem;

// The samples are changed by the run, so they are copied into a program folder of the test's own.
fs::path CopyProgramData(const fs::path& into) {
    // The build folder, where the Samples and Macro folders lie beside the executables.
    const fs::path source = fs::path(TOLVARIN_BINARY_DIR);
    fs::create_directories(into);
    // Copies whole folders, so the run changes the copies and never the shipped samples.
    fs::copy(source / "Samples", into / "Samples", fs::copy_options::recursive);
    fs::copy(source / "Macro", into / "Macro", fs::copy_options::recursive);
    return into;
}

// Opens the workbook in a new application, reads all the code of the last VB component when its
// Type is 1, and quits. Any other type gives an empty text, which fails the caller's checks.
std::string NewModuleCode(excelfile::ExcelFactory& excel, const std::string& path) {
    auto app = excel.CreateApplication();
    auto book = app->Workbooks()->Open(path);
    auto components = book->VBProject()->VBComponents();
    auto last = components->Item(components->Count());
    auto code = last->CodeModule();
    std::string text = last->Type() == 1 ? code->Lines(1, code->CountOfLines()) : "";
    app->Quit();
    return text;
}

TEST(SampleFilesWindow, LoadSamplesThenStartChangesEverySample) {
    QTemporaryDir temporary;
    const fs::path folder = CopyProgramData(fs::path(temporary.path().toStdString()) / "program");
    testing::Form1Rig rig;
    auto excel = excelfile::MakeExcelFileFactory();
    // The rig's doubles, but the real engine instead of its idle Excel.
    Form1Services services;
    services.prompts = &rig.prompts;
    services.settings = &rig.settings;
    services.excel = excel;
    services.shell = &rig.shell;
    // The same fixed draw as the rig's default.
    services.random = [] { return 0.5; };
    services.endProgram = [&] { ++rig.endProgramCalls; };
    services.programFolder = folder.string();
    rig.window = std::make_unique<Form1>(services);
    rig.window->Form_Load();
    // The snapshot starts empty, so Form_Load records the samples, and the button below can load
    // them.
    ASSERT_FALSE(rig.settings.values["Snapshot"].empty()) << "the first start records the samples";

    // Answers Yes to the folder question, which opens the one folder checked below.
    rig.prompts.msgBoxAnswers = {ui::vbYes};
    QTest::mouseClick(rig.window->PushButton8, Qt::LeftButton);
    const std::vector<std::string> expected = {
        (folder / "Samples/Budget 2026.xlsm").string(), (folder / "Samples/Inventory.xlsm").string(),
        (folder / "Samples/Quarterly Sales.xls").string(), (folder / "Samples/Staff Rota.xls").string()};
    EXPECT_EQ(rig.Rows(), expected);
    EXPECT_EQ(rig.shell.folders, (std::vector<std::string>{(folder / "Samples").string() + "/"}));
    EXPECT_EQ(rig.window->Text1->text().toStdString(), (folder / "Macro/Book1.xls").string());
    // The catalogue lists seven macros and shows the first one, AutoFitAllColumns.
    ASSERT_EQ(rig.window->Combo1->count(), 7);
    EXPECT_EQ(rig.window->Combo1->currentText().toStdString(), "AutoFitAllColumns");
    EXPECT_TRUE(rig.prompts.Reports().empty());

    // A second press adds nothing more but asks again.
    QTest::mouseClick(rig.window->PushButton8, Qt::LeftButton);
    EXPECT_EQ(rig.Rows().size(), expected.size());

    // Index 2 selects FreezeTopRow; MacroCodes uses the same order as the combo box.
    rig.window->Combo1->setCurrentIndex(2);
    const std::string macro = rig.window->Context().MacroCodes[2];
    EXPECT_EQ(macro.rfind("Sub FreezeTopRow()", 0), 0u);
    QTest::mouseClick(rig.window->PushButton7, Qt::LeftButton);
    EXPECT_TRUE(rig.prompts.Reports().empty());
    // The run's last prompt counts all four samples as changed.
    EXPECT_EQ(rig.prompts.shown.back().text, "Done.\r\n\r\n4 workbook(s) changed, 0 not changed.");
    for (const auto& path : expected) {
        std::string code = NewModuleCode(*excel, path);
        EXPECT_NE(code.find("Sub FreezeTopRow()"), std::string::npos) << path;
        EXPECT_NE(code.find("End Sub"), std::string::npos) << path;
        // Only the chosen macro was added: the first one in the list appears in no sample.
        EXPECT_EQ(code.find("AutoFitAllColumns"), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace tolvarin
