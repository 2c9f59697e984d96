/*
 * Checks the sample-files feature: the keyed scrambling used for the stored snapshot, recording
 * the Samples folder into the "Snapshot" setting, and loading it back into a list along with the
 * prompts the load shows. The fixture wires plain controls and the rig's doubles into a bare
 * AppContext over a temporary folder for this process, so no window is built. RecordSampleFiles
 * writes the setting and LoadSampleFiles reads it, so the tests call them in that order. The last
 * test presses the real window's sample button instead, to check that a failing read is reported
 * and the later steps still run.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/SampleFiles.h"
#include "excel/MacroCatalogue.h"
#include "platform/ui/PlainControls.h"
#include "app/Form1TestKit.h"
#include "base/ErrorReport.h"

namespace tolvarin {
namespace {

namespace fs = std::filesystem;

class SampleFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running in parallel apart, and
        // remove_all clears anything left from an earlier run.
        folder = fs::temp_directory_path() / ("tolvarin-samples-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "Samples");
        form.ListView1 = &list;
        form.Text1 = &text;
        form.Combo1 = &combo;
        form.Prompts = &prompts;
        form.Settings = &settings;
        form.Shell = &shell;
        // The program folder is the root; the samples lie in its Samples subfolder.
        form.ProgramFolder = folder.string();
    }
    void TearDown() override { fs::remove_all(folder); }
    void Touch(const std::string& name) { std::ofstream(folder / "Samples" / name) << "x"; }
    std::string Sample(const std::string& name) { return (folder / "Samples" / name).string(); }

    fs::path folder;
    ui::PlainListView list;
    ui::PlainTextBox text;
    ui::PlainComboBox combo;
    testing::ScriptedPrompts prompts;
    testing::MemorySettingsStore settings;
    testing::RecordingShell shell;
    AppContext form;
};

TEST_F(SampleFilesTest, ScramblingBoundaries) {
    // 'A' (65) + 'm' (109)... choose characters against the key's first letter 'm' (109).
    EXPECT_EQ(EncodeWithKey(form.DoEvents, std::string(1, char(146)), "m"), std::string(1, char(255)));  // sum 255
    EXPECT_EQ(EncodeWithKey(form.DoEvents, std::string(1, char(147)), "m"), std::string(1, char(1)));    // sum 256
    EXPECT_EQ(EncodeWithKey(form.DoEvents, "", "marigold"), "");
    EXPECT_EQ(DecodeWithKey(form.DoEvents, "", "marigold"), "");
    // 32767 characters are the most that are accepted; one more throws Failure.
    EXPECT_NO_THROW(EncodeWithKey(form.DoEvents, std::string(32767, 'a'), "marigold"));
    EXPECT_THROW(EncodeWithKey(form.DoEvents, std::string(32768, 'a'), "marigold"), Failure);
}

TEST_F(SampleFilesTest, EveryPathComesBackUnchanged) {
    for (std::string path : std::vector<std::string>{"/opt/tolvarin/Samples/Budget.xls", "/home/zoë/Données/報告 2024.xlsm",
                             std::string("\x01\xff|\x7f", 4)}) {
        EXPECT_EQ(DecodeWithKey(form.DoEvents, EncodeWithKey(form.DoEvents, path, "marigold"), "marigold"), path);
    }
}

TEST_F(SampleFilesTest, RecordedSamplesAreAddedOnceAndMissingOnesSkipped) {
    Touch("Budget.xls");
    Touch("Inventaire é.xlsm");
    RecordSampleFiles(form);
    ASSERT_FALSE(settings.values["Snapshot"].empty());
    // The file is removed after recording, so the load finds a recorded path with nothing on disk
    // and skips it.
    fs::remove(folder / "Samples" / "Budget.xls");
    list.Add(Sample("inventaire é.xlsm"));  // differs in case only: not a match

    // One answer per load: the first load's folder question gets No and the second gets Yes, so
    // only the second opens the folder.
    prompts.msgBoxAnswers = {ui::vbNo, ui::vbYes};
    LoadSampleFiles(form, list);
    LoadSampleFiles(form, list);
    // The second load adds nothing new: the upper-case file is added once and the case-differing
    // row stays.
    EXPECT_EQ(list.Rows(), (std::vector<std::string>{Sample("inventaire é.xlsm"), Sample("Inventaire é.xlsm")}));
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].text, kOpenSamplesFolderQuestion);
    // A single folder opened, named with a trailing slash.
    EXPECT_EQ(shell.folders, (std::vector<std::string>{folder.string() + "/Samples/"}));
}

TEST_F(SampleFilesTest, AFolderNoFileManagerCouldShowIsNamedInAPlainMessage) {
    // OpenFolder now returns false, so the Yes answer leads to a plain message naming the folder
    // instead.
    shell.opensFolders = false;
    prompts.msgBoxAnswers = {ui::vbYes};
    LoadSampleFiles(form, list);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].text, SamplesFolderNotOpenedMessage(folder.string() + "/Samples/"));
    EXPECT_NE(prompts.shown[1].text.find(folder.string() + "/Samples/"), std::string::npos);
    EXPECT_EQ(prompts.shown[1].style, ui::vbOKOnly);
    // The failure to open the folder is an OK-only message, not an error report.
    EXPECT_TRUE(prompts.Reports().empty());
}

TEST_F(SampleFilesTest, NoRecordingAddsNothingButStillAsks) {
    // No snapshot setting at all: nothing is added, but the folder question is still asked once.
    LoadSampleFiles(form, list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST_F(SampleFilesTest, ADamagedRecordingAddsNothingButStillAsks) {
    Touch("a.xls");
    // Each stored text fails to decode, so the existing sample a.xls is never added.
    for (const char* stored : {"not base64 at all!", "QUJD=x", "%%%%"}) {
        settings.values["Snapshot"] = stored;
        // Cleared every round, so the count covers this load's prompts only.
        prompts.shown.clear();
        LoadSampleFiles(form, list);
        EXPECT_EQ(list.Count(), 0) << stored;
        ASSERT_EQ(prompts.shown.size(), 1u) << stored;
        EXPECT_EQ(prompts.shown[0].text, kOpenSamplesFolderQuestion);
    }
}

TEST_F(SampleFilesTest, EmptySamplesFolderRecordsTheEmptyText) {
    RecordSampleFiles(form);
    // at() would throw if no Save had happened; an empty Samples folder is stored as the empty
    // text.
    EXPECT_EQ(settings.values.at("Snapshot"), "");
}

TEST_F(SampleFilesTest, KeyComesFromItsSetting) {
    Touch("a.xls");
    // Recording and loading both read the same "other" key from this setting, so the path comes
    // back.
    settings.values[kSnapshotKeySetting] = "other";
    RecordSampleFiles(form);
    prompts.msgBoxAnswers = {ui::vbNo};
    LoadSampleFiles(form, list);
    EXPECT_EQ(list.Rows(), (std::vector<std::string>{Sample("a.xls")}));
}

TEST(SampleFilesButton, AFailureAmongTheSamplesIsReportedAndTheMacroWorkbookIsStillSet) {
    // A program folder without samples or Macro/Book1.xls, and a store that cannot be read.
    testing::Form1Rig rig;
    // Load records the samples first; the failing key is set afterwards, so only the button press
    // fails.
    rig.Load();
    rig.Show();
    rig.settings.failingKey = "Snapshot";
    QTest::mouseClick(rig.window->PushButton8, Qt::LeftButton);
    const auto reports = rig.prompts.Reports();
    ASSERT_EQ(reports.size(), 1u);
    // The failing read is reported as step 100 of the button's handler.
    EXPECT_EQ(reports[0], ErrorReportText("Settings store unreadable", kPushButton8Location, 100));
    // The later steps ran: the macro workbook is named, and the catalogue says
    // plainly that it cannot be opened.
    const std::string book = rig.emptyFolder.path().toStdString() + "/Macro/Book1.xls";
    // The macro workbook is named even though the empty program folder has no such file.
    EXPECT_EQ(rig.window->Context().Text1->Text(), book);
    // The samples ended at their failure, before the folder question.
    ASSERT_EQ(rig.prompts.shown.size(), 2u);
    // The first prompt is the report and the second begins with the catalogue's message, so no
    // folder question follows the failure.
    EXPECT_EQ(rig.prompts.shown[1].text.rfind(MacroListEmptyMessage(book, ""), 0), 0u) << rig.prompts.shown[1].text;
    EXPECT_EQ(rig.window->Combo1->count(), 0);
    EXPECT_EQ(rig.endProgramCalls, 0);
}

}  // namespace
}  // namespace tolvarin
