// tolvarin-cli list, show and apply, run as a user runs them.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tolvarin {
namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(TOLVARIN_BINARY_DIR) + "/tolvarin-cli";

std::string Fixture(const std::string& name) { return std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + name; }

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Result {
    int status = -1;
    std::string out, err;
};

Result RunCli(const std::vector<std::string>& args) {
    QProcess process;
    QStringList arguments;
    for (const auto& arg : args) arguments << QString::fromStdString(arg);
    process.start(QString::fromStdString(kCli), arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kCli)) GTEST_SKIP() << "tolvarin-cli is not built in " << TOLVARIN_BINARY_DIR;
    }
    std::string Copy(const std::string& fixture, const std::string& name = {}) {
        std::string path = work.path().toStdString() + "/" + (name.empty() ? fs::path(fixture).filename().string() : name);
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(Fixture(fixture), path);
        return path;
    }
    QTemporaryDir work;
};

TEST_F(CommandLine, ListsAndShowsTheMacrosOfAMacroWorkbook) {
    const std::string book = Fixture("with-vba-xls/SquareMacro.xls");
    Result list = RunCli({"list", book});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "SQR\nONE\nTWO\n");

    for (const char* entry : {"2", "TWO"}) {
        Result show = RunCli({"show", book, entry});
        EXPECT_EQ(show.status, 0) << show.err;
        EXPECT_EQ(show.out, "Function TWO()\r\n    TWO = 2\r\nEnd Function\n") << entry;
    }
}

TEST_F(CommandLine, UsageErrorsExitWithTwo) {
    const std::string book = Fixture("with-vba-xls/SquareMacro.xls");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"list"},
             {"show", book},
             {"show", book, "NINE"},
             {"show", book, "3"},
             {"apply", book, "SQR"},
             {"apply", book, "SQR", "x.xls", "--bogus"},
             {"apply", book, "SQR", "x.xls", "--extension", "xlsm"},
             {"apply", book, "NINE", "x.xls"},
         }) {
        Result result = RunCli(args);
        EXPECT_EQ(result.status, 2) << args[0] << " " << args.back();
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

TEST_F(CommandLine, ApplyGoesOnPastAnUnreadableWorkbookAndSaysWhatItChanged) {
    const std::string a = Copy("no-vba/empty.xls");
    const std::string bad = Copy("bad/too_small.xls");
    const std::string b = Copy("with-vba-ooxml/SimpleMacro.xlsm");
    const std::string badBytes = Bytes(bad);

    Result run = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "ONE", a, bad, b, "--yes"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "changed: " + a + "\nnot changed: " + bad + "\nchanged: " + b +
                           "\nDone.\n\n2 workbook(s) changed, 1 not changed.\n");
    EXPECT_NE(run.err.find("too_small.xls"), std::string::npos);
    EXPECT_NE(run.err.find("in Pellquist2021/08/31.Form1.PushButton7_Click at line 112"), std::string::npos);
    EXPECT_EQ(Bytes(bad), badBytes);

    Result again = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "0", a, b, "--yes"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "changed: " + a + "\nchanged: " + b + "\nDone.\n");
    Result modules = RunCli({"modules", a});
    EXPECT_NE(modules.out.find("Module1"), std::string::npos);
    EXPECT_NE(modules.out.find("Module2"), std::string::npos);
}

TEST_F(CommandLine, ApplyTakesTheFilesOfAFolderWithTheExtensionGiven) {
    const std::string xls = Copy("no-vba/empty.xls", "tree/empty.xls");
    const std::string xlsm = Copy("with-vba-ooxml/SimpleMacro.xlsm", "tree/deeper/SimpleMacro.xlsm");
    const std::string xlsBytes = Bytes(xls);
    Result run = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "SQR", "--yes", "--folder",
                      work.path().toStdString() + "/tree", "--extension", "xlsm"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("changed: "), std::string::npos);
    EXPECT_NE(run.out.find("SimpleMacro.xlsm"), std::string::npos);
    EXPECT_EQ(run.out.find("empty.xls"), std::string::npos);
    EXPECT_EQ(Bytes(xls), xlsBytes);
}

TEST_F(CommandLine, WithoutYesNothingChangesWhileASpreadsheetProgramRuns) {
    // A program by LibreOffice's process name, for the moment of the run.
    const std::string fake = work.path().toStdString() + "/soffice.bin";
    fs::copy_file("/bin/sleep", fake);
    QProcess spreadsheet;
    spreadsheet.start(QString::fromStdString(fake), {"30"});
    ASSERT_TRUE(spreadsheet.waitForStarted());
    const std::string a = Copy("no-vba/empty.xls");
    const std::string before = Bytes(a);

    Result run = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "SQR", a});
    spreadsheet.kill();
    spreadsheet.waitForFinished();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("Excel may be open. It is recommended that you close Excel first."), std::string::npos);
    EXPECT_EQ(Bytes(a), before);
}

}  // namespace
}  // namespace tolvarin
