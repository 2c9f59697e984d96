// tolvarin-cli list, show and apply, run as a user runs them.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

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

// Standard output and error are captured unless sent to the file given.
Result RunCli(const std::vector<std::string>& args, const QString& outFile = {}, const QString& errFile = {}) {
    QProcess process;
    QStringList arguments;
    for (const auto& arg : args) arguments << QString::fromStdString(arg);
    if (!outFile.isEmpty()) process.setStandardOutputFile(outFile);
    if (!errFile.isEmpty()) process.setStandardErrorFile(errFile);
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
    // A program by LibreOffice's process name, running for the moment of a test; it
    // stops when the returned process is destroyed.
    std::unique_ptr<QProcess> StartSpreadsheetProgram() {
        const std::string fake = work.path().toStdString() + "/soffice.bin";
        fs::copy_file("/bin/sleep", fake);
        auto program = std::make_unique<QProcess>();
        program->start(QString::fromStdString(fake), {"30"});
        return program;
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
             {"add-module", "--source", book, "--source=" + book, "x.xls"},
         }) {
        Result result = RunCli(args);
        EXPECT_EQ(result.status, 2) << args[0] << " " << args.back();
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

// The lines of a text, without their line breaks.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

TEST_F(CommandLine, ApplyPrintsOneLinePerWorkbookAndOneFailureLinePerBadOne) {
    const std::string a = Copy("no-vba/empty.xls");
    const std::vector<std::string> bad = {Copy("bad/too_small.xls"), Copy("bad/oleloop.xls"),
                                          Copy("with-vba-ooxml/xlwings.xlam"), Copy("no-vba/55640.xlsx")};
    const std::string b = Copy("with-vba-ooxml/SimpleMacro.xlsm");
    std::vector<std::string> before;
    for (const auto& path : bad) before.push_back(Bytes(path));
    std::vector<std::string> args = {"apply", Fixture("with-vba-xls/SquareMacro.xls"), "ONE", a};
    args.insert(args.end(), bad.begin(), bad.end());
    args.push_back(b);
    args.push_back("--yes");

    Result run = RunCli(args);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> out = Lines(run.out);
    const std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(out.size(), 9u) << run.out;
    EXPECT_EQ(out[0], "changed: " + a);
    ASSERT_EQ(err.size(), bad.size()) << run.err;
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(bad[i]);
        // "not changed: PATH: WHY" with the same WHY as the failure's own line "PATH: WHY (WHERE)".
        const std::string prefix = "not changed: " + bad[i] + ": ";
        ASSERT_EQ(out[1 + i].rfind(prefix, 0), 0u) << out[1 + i];
        const std::string why = out[1 + i].substr(prefix.size());
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(err[i].rfind(bad[i] + ": " + why + " (in Pellquist2021/08/31.", 0), 0u) << err[i];
        EXPECT_EQ(Bytes(bad[i]), before[i]);
    }
    EXPECT_NE(err[0].find("in Pellquist2021/08/31.Form1.PushButton7_Click at line 112)"), std::string::npos);
    EXPECT_EQ(out[5], "changed: " + b);
    EXPECT_EQ(run.out.substr(run.out.find("\nDone.") + 1), "Done.\n\n2 workbook(s) changed, 4 not changed.\n");

    // Quiet: the workbooks not changed, nothing else.
    Result quiet = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "ONE", a, bad[0], "--yes", "--quiet"});
    EXPECT_EQ(quiet.status, 1);
    ASSERT_EQ(Lines(quiet.out).size(), 1u) << quiet.out;
    EXPECT_EQ(Lines(quiet.out)[0].rfind("not changed: " + bad[0] + ": ", 0), 0u);
    EXPECT_EQ(Lines(quiet.err).size(), 1u) << quiet.err;

    Result again = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "0", a, b, "--yes"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "changed: " + a + "\nchanged: " + b + "\nDone.\n");
    EXPECT_EQ(again.err, "");
    Result modules = RunCli({"modules", a});
    EXPECT_NE(modules.out.find("Module1"), std::string::npos);
    EXPECT_NE(modules.out.find("Module2"), std::string::npos);
    EXPECT_NE(modules.out.find("Module3"), std::string::npos);
}

TEST_F(CommandLine, OutputThatCannotBeWrittenMakesEveryCommandFail) {
    const std::string a = Copy("no-vba/empty.xls");
    const std::string book = Fixture("with-vba-xls/SquareMacro.xls");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"apply", book, "ONE", a, "--yes"},
             {"list", book},
             {"show", book, "ONE"},
             {"--help"},
             {"--version"},
         }) {
        Result full = RunCli(args, "/dev/full");
        EXPECT_NE(full.status, 0) << args[0];
        EXPECT_EQ(RunCli(args).status, 0) << args[0];
    }
}

TEST_F(CommandLine, AQuestionThatCannotBeWrittenMakesTheCommandFail) {
    // The guard's question and its answer go to standard error.
    std::unique_ptr<QProcess> spreadsheet = StartSpreadsheetProgram();
    ASSERT_TRUE(spreadsheet->waitForStarted());
    const std::string a = Copy("no-vba/empty.xls");
    const std::vector<std::string> args = {"apply", Fixture("with-vba-xls/SquareMacro.xls"), "ONE", a, "--yes"};

    Result full = RunCli(args, {}, "/dev/full");
    Result written = RunCli(args);
    spreadsheet->kill();
    spreadsheet->waitForFinished();
    EXPECT_NE(full.status, 0);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_NE(written.err.find("Would you like to proceed anyway?"), std::string::npos);
}

TEST_F(CommandLine, AWorkbookHeldOpenIsNamedInTheQuestionAndNothingChangesWithoutYes) {
    const std::string a = Copy("no-vba/empty.xls");
    const std::string held = Copy("no-vba/empty.xls", "held.xls");
    std::ofstream(work.path().toStdString() + "/.~lock.held.xls#") << "someone,host,2026";
    const std::string before = Bytes(a);

    Result run = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "SQR", a, held});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("Would you like to proceed anyway?\n\n" + held + "\nNo\n"), std::string::npos) << run.err;
    EXPECT_EQ(Bytes(a), before);
}

TEST_F(CommandLine, ApplyTakesTheFilesOfAFolderWithTheExtensionGiven) {
    const std::string xls = Copy("no-vba/empty.xls", "tree/empty.xls");
    const std::string xlsm = Copy("with-vba-ooxml/SimpleMacro.xlsm", "tree/deeper/SimpleMacro.xlsm");
    const std::string xlsBytes = Bytes(xls);
    Result run = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "SQR", "--yes", "--folder",
                      work.path().toStdString() + "/tree", "--extension", "xlsm"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "changed: " + xlsm + "\nDone.\n");
    EXPECT_EQ(run.out.find("empty.xls"), std::string::npos);
    EXPECT_EQ(Bytes(xls), xlsBytes);
}

TEST_F(CommandLine, WithoutYesNothingChangesWhileASpreadsheetProgramRuns) {
    std::unique_ptr<QProcess> spreadsheet = StartSpreadsheetProgram();
    ASSERT_TRUE(spreadsheet->waitForStarted());
    const std::string a = Copy("no-vba/empty.xls");
    const std::string before = Bytes(a);

    Result run = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "SQR", a});
    spreadsheet->kill();
    spreadsheet->waitForFinished();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("Excel may be open. It is recommended that you close Excel first."), std::string::npos);
    EXPECT_EQ(Bytes(a), before);
}

}  // namespace
}  // namespace tolvarin
