// tolvarin-cli list, show and apply, run as a user runs them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "platform/excelfile/ExcelFileEngine.h"
#include "support/LastModule.h"

namespace tolvarin {
namespace {

using testing::LastModuleCode;

namespace fs = std::filesystem;

const std::string kCli = std::string(TOLVARIN_BINARY_DIR) + "/tolvarin-cli";

std::string Fixture(const std::string& name) { return std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + name; }

// Reads the whole file as raw bytes, so line breaks and binary workbook content come back
// unchanged. The tests compare these strings before and after a run to prove that a file was left
// alone.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Exit code and both captured streams of one run. The status stays -1 when the process did not
// exit normally, so a crash never looks like any exit code the tests expect.
struct Result {
    int status = -1;
    std::string out, err;
};

// The guard's question answered by --yes, as standard error shows it whenever a
// LibreOffice of this user runs: the suite's own interoperability tests start one.
// It names the programs it found, so only its opening and its end are known.
const std::vector<std::string> kGuardOpenings = {"A spreadsheet program is running", "Spreadsheet programs are running"};
const std::string kGuardAnsweredYes = "Would you like to proceed anyway?\nYes\n";

// Cuts standard error from its start through the first answered question, and only when the text
// opens with one of the known openings. For example, "A spreadsheet program is running: ...\nWould
// you like to proceed anyway?\nYes\nchanged" becomes "changed". Text that opens any other way is
// left as it is.
void EraseGuardAnsweredYes(std::string& err) {
    for (const std::string& opening : kGuardOpenings) {
        const std::size_t end = err.find(kGuardAnsweredYes);
        // Both conditions are needed. The opening ties the cut to the guard's own text, and the
        // end marks how far the cut reaches. Everything after the answer is what the test checks.
        if (err.rfind(opening, 0) == 0 && end != std::string::npos) err.erase(0, end + kGuardAnsweredYes.size());
    }
}

// Standard output and error are captured unless sent to the file given. Unless kept,
// the guard's answered question is taken out of standard error, so what a test
// expects there does not depend on what else runs on the machine.
Result RunCli(const std::vector<std::string>& args, const QString& outFile = {}, const QString& errFile = {},
              bool keepGuardQuestion = false) {
    // Each call starts a fresh process, so runs inside one test see only what earlier runs left on
    // disk.
    QProcess process;
    QStringList arguments;
    for (const auto& arg : args) arguments << QString::fromStdString(arg);
    // Once a stream is sent to a file, its read below returns nothing. Tests that pass "/dev/full"
    // look only at the status.
    if (!outFile.isEmpty()) process.setStandardOutputFile(outFile);
    if (!errFile.isEmpty()) process.setStandardErrorFile(errFile);
    process.start(QString::fromStdString(kCli), arguments);
    // Waits up to two minutes. Several runs below go through many workbooks and start the workbook
    // engine more than once.
    process.waitForFinished(120000);
    Result result{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                  process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    if (!keepGuardQuestion) EraseGuardAnsweredYes(result.err);
    return result;
}

class CommandLine : public ::testing::Test {
protected:
    // Stops each test early with a clear message when the binary was not built, instead of every
    // run failing with status -1.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kCli)) << "tolvarin-cli is not built in " << TOLVARIN_BINARY_DIR;
    }
    // Copies a fixture into this test's own temporary folder and returns the new path. The name
    // may hold subfolders, such as "tree/deeper/SimpleMacro.xlsm", and these are created first.
    // The copy fails when the target already exists, so one test cannot copy to the same name
    // twice.
    std::string Copy(const std::string& fixture, const std::string& name = {}) {
        std::string path = work.path().toStdString() + "/" + (name.empty() ? fs::path(fixture).filename().string() : name);
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(Fixture(fixture), path);
        return path;
    }
    // A program by LibreOffice's process name, running for the moment of a test; it
    // stops when the returned process is destroyed.
    std::unique_ptr<QProcess> StartSpreadsheetProgram() {
        // The guard finds programs by process name, so a copy of sleep named soffice.bin looks
        // like a running spreadsheet program for 30 seconds. Because the copy goes to a fixed
        // name, a test can start only one.
        const std::string fake = work.path().toStdString() + "/soffice.bin";
        fs::copy_file("/bin/sleep", fake);
        // Destroying the returned QProcess kills the sleeping program. Tests that need it gone
        // before their checks also kill it and wait.
        auto program = std::make_unique<QProcess>();
        program->start(QString::fromStdString(fake), {"30"});
        return program;
    }
    // A fresh, empty folder for each test. It is removed when the test ends, together with every
    // copy made in it.
    QTemporaryDir work;
};

TEST_F(CommandLine, ListsAndShowsTheMacrosOfAMacroWorkbook) {
    const std::string book = Fixture("with-vba-xls/SquareMacro.xls");
    // The list gives the entries in workbook order, one per line. Entries can be named by this
    // name or by a zero-based position.
    Result list = RunCli({"list", book});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "SQR\nONE\nTWO\n");

    // Position "2" and name "TWO" pick the same entry, the third one listed: SQR is 0, ONE is 1,
    // TWO is 2.
    for (const char* entry : {"2", "TWO"}) {
        Result show = RunCli({"show", book, entry});
        EXPECT_EQ(show.status, 0) << show.err;
        // The procedure keeps its own CRLF line breaks, and the command adds a single "\n" after
        // it.
        EXPECT_EQ(show.out, "Function TWO()\r\n    TWO = 2\r\nEnd Function\n") << entry;
    }
}

TEST_F(CommandLine, AMacroWorkbookWhoseProceduresCannotBeReadIsNoEmptyList) {
    // Said on standard error, so a script reading the list does not take the reason for names.
    for (const char* fixture : {"with-vba-xls/31749.xls", "no-vba/55640.xlsx"}) {
        Result list = RunCli({"list", Fixture(fixture)});
        // These workbooks have no readable procedures, so the exit code is 1 rather than 0 with an
        // empty list. Standard output stays empty.
        EXPECT_EQ(list.status, 1) << fixture;
        EXPECT_EQ(list.out, "") << fixture;
        EXPECT_NE(list.err.find("No macros can be listed from"), std::string::npos) << list.err;
    }
}

TEST_F(CommandLine, UsageErrorsExitWithTwo) {
    const std::string book = Fixture("with-vba-xls/SquareMacro.xls");
    // Every row is a wrong command line: an argument left out, an entry that does not exist
    // (position 3 is one past the last of three), an unknown option, an option that cannot be used
    // here, two options that exclude each other, or an option given twice. Each must exit with 2
    // and print nothing to standard output.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"list"},
             {"show", book},
             {"show", book, "NINE"},
             {"show", book, "3"},
             {"apply", book, "SQR"},
             {"apply", book, "SQR", "x.xls", "--bogus"},
             {"apply", book, "SQR", "x.xls", "--extension", "xlsm"},
             {"apply", book, "NINE", "x.xls"},
             {"apply", book, "SQR", "x.xls", "--skip-present", "--replace"},
             {"add-module", "--source", book, "--source=" + book, "x.xls"},
             {"add-module", "--source", book, "x.xls", "--encoding", "latin-1"},
             {"add-module", "--source", book, "x.xls", "--encoding", "utf-8", "--encoding=utf-16"},
         }) {
        Result result = RunCli(args);
        // The first and last argument are enough to tell the rows apart in a failure message.
        EXPECT_EQ(result.status, 2) << args[0] << " " << args.back();
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

// The lines of a text, without their line breaks.
std::vector<std::string> Lines(const std::string& text) {
    // Splits at each '\n'. Text after the last break still counts as a line, and an empty line
    // between two breaks is kept. For example, "Done.\n\n2 ..." gives "Done.", "" and "2 ...".
    // Empty text gives no lines.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Each workbook gets one line, a failed one too; --verbose adds each failure on
// standard error with the step of the run where it happened.
TEST_F(CommandLine, ApplyPrintsOneLinePerWorkbookAndWhereAFailureHappenedOnlyWhenVerbose) {
    // Four workbooks the command cannot change sit between two it can. This proves that one
    // failure neither stops the run nor changes its order.
    const std::string a = Copy("no-vba/empty.xls");
    const std::vector<std::string> bad = {Copy("bad/too_small.xls"), Copy("bad/oleloop.xls"),
                                          Copy("with-vba-ooxml/xlwings.xlam"), Copy("no-vba/55640.xlsx")};
    const std::string b = Copy("with-vba-ooxml/SimpleMacro.xlsm");
    std::vector<std::string> before;
    // The bytes of the failing workbooks are saved, so the checks below can show the run did not
    // write to them.
    for (const auto& path : bad) before.push_back(Bytes(path));
    std::vector<std::string> args = {"apply", Fixture("with-vba-xls/SquareMacro.xls"), "ONE", a};
    args.insert(args.end(), bad.begin(), bad.end());
    args.push_back(b);
    args.push_back("--yes");

    // The same arguments run twice, with and without --verbose. Workbooks a and b take a new
    // module on each run, and both runs must print the same standard output.
    Result run = RunCli(args);
    std::vector<std::string> verboseArgs = args;
    verboseArgs.push_back("--verbose");
    Result verbose = RunCli(verboseArgs);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(verbose.status, 1);
    const std::vector<std::string> out = Lines(run.out);
    // Nine lines: six workbook lines, then "Done.", an empty line and the summary.
    ASSERT_EQ(out.size(), 9u) << run.out;
    // Standard error holds nothing, since RunCli has removed any answered guard question.
    EXPECT_EQ(run.err, "");  // each failed workbook in its "not changed" line alone
    EXPECT_EQ(verbose.out, run.out);
    const std::vector<std::string> err = Lines(verbose.err);
    EXPECT_EQ(out[0], "changed: " + a);
    // The verbose run writes one line to standard error for each failed workbook, and nothing for
    // a changed one.
    ASSERT_EQ(err.size(), bad.size()) << verbose.err;
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(bad[i]);
        // "not changed: PATH: WHY", and with --verbose the same WHY in "PATH: WHY (WHERE)".
        const std::string prefix = "not changed: " + bad[i] + ": ";
        ASSERT_EQ(out[1 + i].rfind(prefix, 0), 0u) << out[1 + i];
        const std::string why = out[1 + i].substr(prefix.size());
        EXPECT_FALSE(why.empty());
        // The place of the failure belongs only to the verbose line, so the short reason must not
        // carry any of it.
        EXPECT_EQ(why.find("Pellquist2021"), std::string::npos) << why;
        EXPECT_EQ(err[i].rfind(bad[i] + ": " + why + " (in Pellquist2021/08/31.", 0), 0u) << err[i];
        EXPECT_EQ(Bytes(bad[i]), before[i]);
    }
    // The place of the first failure is given down to a procedure and a line.
    EXPECT_NE(err[0].find("in Pellquist2021/08/31.Form1.PushButton7_Click at line 112)"), std::string::npos);
    EXPECT_EQ(out[5], "changed: " + b);
    // Everything from "Done." to the end. The blank line separates the summary from the workbook
    // lines.
    EXPECT_EQ(run.out.substr(run.out.find("\nDone.") + 1), "Done.\n\n2 workbook(s) changed, 4 not changed.\n");

    // Quiet: the workbooks not changed, nothing else, on either stream.
    Result quiet = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "ONE", a, bad[0], "--yes", "--quiet"});
    EXPECT_EQ(quiet.status, 1);
    ASSERT_EQ(Lines(quiet.out).size(), 1u) << quiet.out;
    EXPECT_EQ(Lines(quiet.out)[0].rfind("not changed: " + bad[0] + ": ", 0), 0u);
    EXPECT_EQ(quiet.err, "");

    // Position "0" is SQR. After the two runs above, a now takes its third module, which the
    // modules command below lists as Module3.
    Result again = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "0", a, b, "--yes"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "changed: " + a + "\nchanged: " + b + "\nDone.\n\n2 workbook(s) changed, 0 not changed.\n");
    EXPECT_EQ(again.err, "");
    Result modules = RunCli({"modules", a});
    EXPECT_NE(modules.out.find("Module1"), std::string::npos);
    EXPECT_NE(modules.out.find("Module2"), std::string::npos);
    EXPECT_NE(modules.out.find("Module3"), std::string::npos);
}

TEST_F(CommandLine, AWorkbookListedTwiceIsChangedOnceWhateverThePathSaysAndItsLaterRowsSaySo) {
    const std::string a = Copy("no-vba/empty.xls");
    const std::string bad = Copy("bad/too_small.xls");
    fs::create_directories(work.path().toStdString() + "/sub");
    // Leads back to the same file through "sub/..". Like the link below, it must be seen as the
    // workbook already listed.
    const std::string roundabout = work.path().toStdString() + "/sub/../empty.xls";
    const std::string link = work.path().toStdString() + "/link.xls";
    fs::create_symlink(a, link);

    // Rows are counted from 1: a, roundabout, bad, link, bad. The two later names for a point back
    // to row 1, and the second bad points to row 3.
    Result run = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "SQR", a, roundabout, bad, link, bad, "--yes"});
    // Only the bad workbook makes the exit code 1. A repeated row is reported, but it is not a
    // failure.
    EXPECT_EQ(run.status, 1);  // the bad workbook
    const std::vector<std::string> out = Lines(run.out);
    ASSERT_GE(out.size(), 5u) << run.out;
    EXPECT_EQ(out[0], "changed: " + a);
    EXPECT_EQ(out[1], "listed twice: " + roundabout + ": changed once (row 1)");
    EXPECT_EQ(out[2].rfind("not changed: " + bad + ": ", 0), 0u) << out[2];
    EXPECT_EQ(out[3], "listed twice: " + link + ": changed once (row 1)");
    EXPECT_EQ(out[4], "listed twice: " + bad + ": see row 3");
    EXPECT_EQ(run.out.substr(run.out.find("\nDone.") + 1),
              "Done.\n\n1 workbook(s) changed, 1 not changed, 3 listed twice.\n");

    // One module, not one per row that names the file.
    auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
    auto components = excel->Workbooks()->Open(a)->VBProject()->VBComponents();
    int standardModules = 0;
    for (long i = 1; i <= components->Count(); ++i)
        standardModules += components->Item(i)->Type() == excelfile::vbext_ct_StdModule ? 1 : 0;
    excel->Quit();
    EXPECT_EQ(standardModules, 1);

    // Each row alone still changes its workbook.
    Result single = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "SQR", link, "--yes"});
    EXPECT_EQ(single.out, "changed: " + link + "\nDone.\n\n1 workbook(s) changed, 0 not changed.\n");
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
        // Writes to /dev/full always fail, so every command, --help and --version included, must
        // end with a nonzero status. Running the same command normally must then succeed, which
        // shows that the failure came from the output alone.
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

    // The question cannot be written to /dev/full, so the command must not go on as if it had
    // asked it.
    Result full = RunCli(args, {}, "/dev/full");
    // The question is kept in the captured error, so the check below can find it.
    Result written = RunCli(args, {}, {}, true);
    // The fake program is stopped before the checks, so a failed check cannot leave it running.
    spreadsheet->kill();
    spreadsheet->waitForFinished();
    EXPECT_NE(full.status, 0);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_NE(written.err.find("Would you like to proceed anyway?"), std::string::npos);
}

TEST_F(CommandLine, AWorkbookHeldOpenIsNamedInTheQuestionAndNothingChangesWithoutYes) {
    const std::string a = Copy("no-vba/empty.xls");
    const std::string held = Copy("no-vba/empty.xls", "held.xls");
    // A lock file named like LibreOffice's, next to held.xls, marks it as open in another program.
    // Its content only has to exist.
    std::ofstream(work.path().toStdString() + "/.~lock.held.xls#") << "someone,host,2026";
    const std::string before = Bytes(a);

    // Without --yes the question gets the answer "No". The whole run then stops before any
    // workbook, including a, which nothing holds open.
    Result run = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "SQR", a, held});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    // The question names each held workbook together with the lock file beside it.
    EXPECT_NE(run.err.find("Open in another program (a lock file is beside each):\n" + held +
                           " (.~lock.held.xls#)\n\nWould you like to proceed anyway?\nNo\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Bytes(a), before);
}

TEST_F(CommandLine, ApplyTakesTheFilesOfAFolderWithTheExtensionGiven) {
    // Only the file with the chosen extension, one folder deeper, is taken. The .xls file beside
    // it must keep its bytes.
    const std::string xls = Copy("no-vba/empty.xls", "tree/empty.xls");
    const std::string xlsm = Copy("with-vba-ooxml/SimpleMacro.xlsm", "tree/deeper/SimpleMacro.xlsm");
    const std::string xlsBytes = Bytes(xls);
    // --folder searches the folder and every folder below it. --extension picks which files count.
    Result run = RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "SQR", "--yes", "--folder",
                      work.path().toStdString() + "/tree", "--extension", "xlsm"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "changed: " + xlsm + "\nDone.\n\n1 workbook(s) changed, 0 not changed.\n");
    EXPECT_EQ(run.out.find("empty.xls"), std::string::npos);
    EXPECT_EQ(Bytes(xls), xlsBytes);
}

TEST_F(CommandLine, WithoutYesNothingChangesWhileASpreadsheetProgramRuns) {
    std::unique_ptr<QProcess> spreadsheet = StartSpreadsheetProgram();
    ASSERT_TRUE(spreadsheet->waitForStarted());
    const std::string a = Copy("no-vba/empty.xls");
    const std::string before = Bytes(a);
    const std::string source = work.path().toStdString() + "/hello.bas";
    std::ofstream(source) << "Sub Hello()\r\nEnd Sub\r\n";

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"apply", Fixture("with-vba-xls/SquareMacro.xls"), "SQR", a},
             {"add-module", "--source", source, a},
         }) {
        Result run = RunCli(args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_TRUE(run.out.empty()) << args[0] << ": " << run.out;
        // The program by its name and process id, which the user can find and close.
        const std::string named = "soffice.bin (process " + std::to_string(spreadsheet->processId()) + ")";
        EXPECT_NE(run.err.find(named), std::string::npos) << args[0] << ": " << run.err;
        // Only soffice.bin is running, so the message must not name a program that was not found.
        EXPECT_EQ(run.err.find("Excel"), std::string::npos) << args[0] << ": " << run.err;
        EXPECT_NE(run.err.find("Would you like to proceed anyway?\nNo\n"), std::string::npos) << run.err;
        EXPECT_EQ(Bytes(a), before) << args[0];
    }
    spreadsheet->kill();
    spreadsheet->waitForFinished();
}

// add-module over several workbooks: one line for each, in their order, a failed one
// on standard error with its first failure only; the others are saved all the same.
TEST_F(CommandLine, AddModuleSavesTheOthersWhenOneWorkbookFails) {
    const std::string source = work.path().toStdString() + "/hello.bas";
    std::ofstream(source) << "Sub Hello()\r\n    MsgBox \"hello\"\r\nEnd Sub\r\n";
    const std::string first = Copy("no-vba/empty.xls", "first.xls");
    const std::string damaged = Copy("bad/too_small.xls", "damaged.xls");
    const std::string locked = Copy("with-vba-ooxml/xlwings.xlam", "locked.xlam");
    const std::string last = Copy("with-vba-ooxml/SimpleMacro.xlsm", "last.xlsm");
    const std::string damagedBefore = Bytes(damaged), lockedBefore = Bytes(locked);

    // All four workbooks are handled in the order given. The damaged one and the locked one fail,
    // and each of the others still gets saved.
    Result run = RunCli({"add-module", "--yes", "--source", source, first, damaged, locked, last});
    EXPECT_EQ(run.status, 1);
    // The new module takes the first free name in each workbook. empty.xls has none yet, so it
    // gets Module1. SimpleMacro.xlsm already holds one, so it gets Module2.
    EXPECT_EQ(run.out, first + ": saved, new module Module1\n" + last + ": saved, new module Module2\n");
    // Each failure is one line on standard error, with its first reason only. The saved workbooks
    // appear on standard output alone.
    EXPECT_EQ(run.err, damaged + ": not saved: \"" + damaged +
                           "\" cannot be opened: it is not an Excel workbook (neither a compound file nor a ZIP "
                           "package).\n" +
                           locked + ": not saved: The VBA project of \"" + locked +
                           "\" is locked with a password, so its components and code cannot be read or changed. "
                           "Unlock it in Excel's editor first.\n");
    for (const std::string& saved : {first, last})
        EXPECT_EQ(LastModuleCode(saved), "Sub Hello()\r\n    MsgBox \"hello\"\r\nEnd Sub") << saved;
    EXPECT_EQ(Bytes(damaged), damagedBefore);
    EXPECT_EQ(Bytes(locked), lockedBefore);
}

// A workbook's bytes and modification time, and what its folder holds.
struct Untouched {
    // The full bytes of the file. A workbook saved again with the same bytes still differs here
    // through its modification time.
    std::string bytes;
    // Modification time in nanoseconds since the epoch.
    std::int64_t modified = 0;
    bool operator==(const Untouched&) const = default;
};

Untouched StateOf(const std::string& path) {
    // Zero-filled, so a path that cannot be read gives a modification time of 0 rather than
    // garbage.
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Seconds and nanoseconds combine into one number. For example, 2 s and 5 ns give 2000000005,
    // so two writes within the same second still differ.
    return {Bytes(path), info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

// Every file and folder below the given one, as full paths in sorted order. Comparing two calls
// shows any file a run added or removed, such as a temporary or backup file left beside a
// workbook.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Module name -> its code as the editor shows it.
std::map<std::string, std::string> ModuleTexts(const std::string& path) {
    // Each call opens the workbook anew and quits the engine afterwards. This is why it can run
    // between CLI runs on the same file.
    auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
    auto components = excel->Workbooks()->Open(path)->VBProject()->VBComponents();
    std::map<std::string, std::string> texts;
    // Components are numbered from 1. A code module's lines run from 1 through CountOfLines, so
    // this reads its whole text.
    for (long i = 1; i <= components->Count(); ++i) {
        auto code = components->Item(i)->CodeModule();
        texts[components->Item(i)->Name()] = code->Lines(1, code->CountOfLines());
    }
    excel->Quit();
    return texts;
}

// A copy of every kind of workbook the fixtures have, each able to take a module.
const std::vector<std::string> kEveryKind = {
    "with-vba-xls/SimpleMacro.xls",    "no-vba/empty.xls",           "no-vba/testEXCEL_template.xlt",
    "no-vba/embedded-simple-2007.xla", "with-vba-ooxml/SimpleMacro.xlsm", "with-vba-ooxml/testVarious.xlsb",
    "no-vba/empty.xltm",               "with-vba-ooxml/stress002.xlsx",
};

TEST_F(CommandLine, ARerunWithSkipPresentSavesNothingAndExitsZero) {
    const std::string book = Fixture("with-vba-xls/SquareMacro.xls");
    std::vector<std::string> paths;
    for (const std::string& fixture : kEveryKind) paths.push_back(Copy(fixture));
    // The first run gives TWO to every kind of workbook and must succeed for each, or the rerun
    // would prove nothing.
    std::vector<std::string> first = {"apply", book, "TWO"};
    first.insert(first.end(), paths.begin(), paths.end());
    first.push_back("--yes");
    Result run = RunCli(first);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    std::vector<Untouched> before;
    // States are taken after the first run. The rerun must keep both the bytes and the
    // modification time of each workbook.
    for (const auto& path : paths) before.push_back(StateOf(path));
    const auto names = FolderNames(work.path().toStdString());
    std::vector<std::string> again = first;
    again.push_back("--skip-present");
    Result rerun = RunCli(again);
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    std::string expected;
    for (const auto& path : paths) expected += "already present: " + path + "\n";
    // With nothing changed, the summary counts workbooks already present and leaves out the "not
    // changed" count.
    expected += "Done.\n\n0 workbook(s) changed, " + std::to_string(paths.size()) + " already present.\n";
    EXPECT_EQ(rerun.out, expected);
    EXPECT_EQ(rerun.err, "");
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(StateOf(paths[i]) == before[i]) << paths[i] << " changed";
    // No file appears or vanishes, not even for a moment that would leave a trace.
    EXPECT_EQ(FolderNames(work.path().toStdString()), names);

    // Another entry is not present: it is added, and the first stays as it was.
    Result other = RunCli({"apply", book, "ONE", paths[0], "--yes", "--skip-present"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(other.out, "changed: " + paths[0] + "\nDone.\n\n1 workbook(s) changed, 0 not changed.\n");
    const auto texts = ModuleTexts(paths[0]);
    // SimpleMacro.xls already had Module1, so TWO went into Module2 and ONE now goes into Module3.
    EXPECT_EQ(texts.at("Module2"), "Function TWO()\r\n    TWO = 2\r\nEnd Function");
    EXPECT_EQ(texts.at("Module3"), "Function ONE()\r\n    ONE = 1\r\nEnd Function");
}

TEST_F(CommandLine, ReplaceRewritesTheProcedureWhereItIsAndAddsItWhereItIsNot) {
    // A macro workbook whose ONE has another text than SquareMacro's.
    const std::string source = work.path().toStdString() + "/one.bas";
    // The same name as SquareMacro's ONE, but with a different text. --replace must put this text
    // in the place of the old one.
    std::ofstream(source) << "Function ONE()\r\n    ' eleven now\r\n    ONE = 11\r\nEnd Function\r\n";
    const std::string macroBook = Copy("no-vba/empty.xls", "macros.xls");
    // The macro workbook is built with add-module, so its ONE sits in an ordinary module.
    ASSERT_EQ(RunCli({"add-module", "--yes", "--source", source, macroBook}).status, 0);
    const std::string newOne = "Function ONE()\r\n    ' eleven now\r\n    ONE = 11\r\nEnd Function";

    // ONE among others; ONE in a module added by an earlier run; no ONE at all.
    const std::string among = Copy("with-vba-xls/SquareMacro.xls");
    const std::string earlier = Copy("with-vba-ooxml/testVarious.xlsb");
    const std::string template_ = Copy("no-vba/empty.xltm");
    // The earlier run puts SquareMacro's ONE into Module2 of testVarious.xlsb, which has Module1
    // already, and into Module1 of empty.xltm.
    ASSERT_EQ(RunCli({"apply", Fixture("with-vba-xls/SquareMacro.xls"), "ONE", earlier, template_, "--yes"}).status, 0);
    const std::string absent = Copy("with-vba-ooxml/SimpleMacro.xlsm");
    std::map<std::string, std::map<std::string, std::string>> before;
    // Every module's text is recorded before the run, so each module other than the one replaced
    // can be compared unchanged afterwards.
    for (const auto& path : {among, earlier, template_, absent}) before[path] = ModuleTexts(path);

    Result run = RunCli({"apply", macroBook, "ONE", among, earlier, template_, absent, "--yes", "--replace"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "changed: " + among + "\nchanged: " + earlier + "\nchanged: " + template_ + "\nchanged: " +
                           absent + "\nDone.\n\n4 workbook(s) changed, 0 not changed.\n");

    const std::string oldOne = "Function ONE()\r\n    ONE = 1\r\nEnd Function";
    // Checks one workbook. The number of modules stays the same, every other module keeps its
    // text, and in the named module the old ONE is rewritten in place, with the text around it
    // kept.
    const auto replacedIn = [&](const std::string& path, const std::string& module) {
        SCOPED_TRACE(path);
        auto after = ModuleTexts(path);
        ASSERT_EQ(after.size(), before[path].size());
        for (const auto& [name, text] : before[path]) {
            if (name != module) {
                EXPECT_EQ(after[name], text) << name;
                continue;
            }
            std::string expected = text;
            const auto at = expected.find(oldOne);
            ASSERT_NE(at, std::string::npos) << text;
            expected.replace(at, oldOne.size(), newOne);
            EXPECT_EQ(after[name], expected);
        }
    };
    replacedIn(among, "UserDefinedFunctions");
    replacedIn(earlier, "Module2");
    replacedIn(template_, "Module1");
    auto added = ModuleTexts(absent);
    // A workbook with no ONE gets it as a new module rather than a rewritten one.
    EXPECT_EQ(added.size(), before[absent].size() + 1);
    EXPECT_EQ(added["Module2"], newOne);

    // Again: now every one holds the text.
    Result again = RunCli({"apply", macroBook, "ONE", among, earlier, template_, absent, "--yes", "--replace"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "already present: " + among + "\nalready present: " + earlier + "\nalready present: " +
                             template_ + "\nalready present: " + absent + "\nDone.\n\n0 workbook(s) changed, 4 already present.\n");
}

TEST_F(CommandLine, AReRunReadsConditionalCompilationAndRefusesAnotherKindOfProcedure) {
    // Writes the text in binary mode, so its CRLF line breaks reach the module exactly as given.
    const auto addModule = [&](const std::string& workbook, const std::string& name, const std::string& text) {
        const std::string source = work.path().toStdString() + "/" + name + ".bas";
        std::ofstream(source, std::ios::binary) << text;
        ASSERT_EQ(RunCli({"add-module", "--yes", "--source", source, workbook}).status, 0) << workbook;
    };
    // The text of the first module containing "Hello", in name order. It returns a marker text
    // when none does, so a failed check shows that no such module exists.
    const auto helloModule = [](const std::string& path) {
        for (const auto& [name, text] : ModuleTexts(path))
            if (text.find("Hello") != std::string::npos) return text;
        return std::string("<no Hello>");
    };
    const std::string hello = "Sub Hello(ByVal p As LongPtr)\r\n    MsgBox \"hello \" & p\r\nEnd Sub";
    const std::string macroBook = Copy("no-vba/empty.xls", "macros.xls");
    addModule(macroBook, "hello", hello + "\r\n");

    // An older Hello under a header block, and a Function Hello a cell formula may call.
    const std::string platforms = Copy("with-vba-xls/SimpleMacro.xls", "platforms.xls");
    // The older Hello has two headers, chosen by #If VBA7. It sits between a comment and another
    // procedure, all of which must survive the replace.
    addModule(platforms, "old",
              "Option Explicit\r\n' says hello\r\n#If VBA7 Then\r\nSub Hello(ByVal p As LongPtr)\r\n#Else\r\n"
              "Sub Hello(ByVal p As Long)\r\n#End If\r\n    MsgBox p\r\nEnd Sub\r\nSub After()\r\nEnd Sub\r\n");
    const std::string function = Copy("with-vba-ooxml/SimpleMacro.xlsm", "function.xlsm");
    // A Function of the same name in another workbook. Replacing it with a Sub must be refused.
    addModule(function, "function", "Function Hello(p)\r\n    Hello = p\r\nEnd Function\r\n");
    const Untouched functionBefore = StateOf(function);

    Result replace = RunCli({"apply", macroBook, "Hello", platforms, function, "--yes", "--replace"});
    // The refusal makes the exit code 1, but the workbook before it is still changed.
    EXPECT_EQ(replace.status, 1) << replace.err;
    ASSERT_GE(Lines(replace.out).size(), 2u) << replace.out;
    EXPECT_EQ(Lines(replace.out)[0], "changed: " + platforms);
    EXPECT_EQ(Lines(replace.out)[1], "not changed: " + function +
                                         ": The workbook's Function Hello (in \"Module2\") is not replaced by the "
                                         "macro's Sub Hello: they are different kinds of procedure.");
    // The whole block went, the comment above and the procedure after stayed: every #If has its #End If.
    EXPECT_EQ(helloModule(platforms), "Option Explicit\r\n' says hello\r\n" + hello + "\r\nSub After()\r\nEnd Sub");
    // The refused workbook keeps both its bytes and its modification time.
    EXPECT_TRUE(StateOf(function) == functionBefore);
    Result again = RunCli({"apply", macroBook, "Hello", platforms, "--yes", "--replace"});
    EXPECT_EQ(again.out, "already present: " + platforms + "\nDone.\n\n0 workbook(s) changed, 1 already present.\n");

    // A copy that #If False compiles out is not there; one after an older copy is.
    const std::string compiledOut = Copy("with-vba-ooxml/testVarious.xlsb", "compiled-out.xlsb");
    // This Hello is inside a branch that never compiles, so it does not count as present and
    // --skip-present adds the macro.
    addModule(compiledOut, "out", "#If False Then\r\n" + hello + "\r\n#End If\r\n");
    const std::string twice = Copy("no-vba/empty.xls", "twice.xls");
    // An older Hello first, then one with the same text. Finding the same text anywhere is enough
    // for "already present".
    addModule(twice, "twice", "Sub Hello(ByVal p As Long)\r\n    MsgBox p\r\nEnd Sub\r\n" + hello + "\r\n");
    const Untouched twiceBefore = StateOf(twice);
    // Taken before the run, so the check below can show exactly one module was added.
    const std::size_t compiledOutModules = ModuleTexts(compiledOut).size();

    Result skip = RunCli({"apply", macroBook, "Hello", compiledOut, twice, "--yes", "--skip-present"});
    EXPECT_EQ(skip.status, 0) << skip.err;
    EXPECT_EQ(skip.out, "changed: " + compiledOut + "\nalready present: " + twice +
                            "\nDone.\n\n1 workbook(s) changed, 1 already present.\n");
    EXPECT_EQ(ModuleTexts(compiledOut).size(), compiledOutModules + 1);
    EXPECT_TRUE(StateOf(twice) == twiceBefore);

    // A macro whose own header is written per platform is listed with its block,
    // so it compiles wherever it is added or put in place.
    const std::string platformsMacro =
        "#If VBA7 Then\r\nSub Hello(ByVal p As LongPtr)\r\n#Else\r\nSub Hello(ByVal p As Long)\r\n#End If\r\n"
        "    MsgBox \"hello \" & p\r\nEnd Sub";
    const std::string platformsBook = Copy("no-vba/empty.xls", "platform-macros.xls");
    addModule(platformsBook, "platforms", "' per platform\r\n" + platformsMacro + "\r\n");
    // show prints the whole #If block together with the procedure, not just the branch that
    // happens to come first.
    EXPECT_EQ(RunCli({"show", platformsBook, "Hello"}).out, platformsMacro + "\n");
    // Replacing the single-header Hello put in above with the per-platform macro brings its whole
    // block in.
    Result header = RunCli({"apply", platformsBook, "Hello", platforms, "--yes", "--replace"});
    EXPECT_EQ(header.out, "changed: " + platforms + "\nDone.\n\n1 workbook(s) changed, 0 not changed.\n");
    EXPECT_EQ(helloModule(platforms), "Option Explicit\r\n' says hello\r\n" + platformsMacro + "\r\nSub After()\r\nEnd Sub");
}

TEST_F(CommandLine, ADryRunReportsAsARunWouldAndLeavesTheFolderAlone) {
    const std::string book = Fixture("with-vba-xls/SquareMacro.xls");
    std::vector<std::string> paths;
    for (const std::string& fixture : kEveryKind) paths.push_back(Copy(fixture));
    // This workbook already holds SQR, so the dry run must report it as already present.
    const std::string present = Copy("no-vba/empty.xls", "present.xls");
    ASSERT_EQ(RunCli({"apply", book, "SQR", present, "--yes"}).status, 0);
    const std::string bad = Copy("bad/too_small.xls");
    const std::string xlsx = Copy("no-vba/55640.xlsx");
    const std::string held = Copy("no-vba/empty.xls", "held.xls");
    std::ofstream(work.path().toStdString() + "/.~lock.held.xls#") << "someone,host,2026";
    const std::string readOnly = Copy("with-vba-xls/SimpleMacro.xls", "readonly.xls");
    ::chmod(readOnly.c_str(), 0444);
    const std::string wide = Copy("with-vba-ooxml/SimpleMacro.xlsm", "western.xlsm");  // code page 1252
    const std::string wideSource = work.path().toStdString() + "/wide.bas";
    // A source file holding non-ASCII bytes. Applying its macro to the workbook beside it must be
    // refused, with a reason that names the code page.
    std::ofstream(wideSource) << "Sub Wide()\r\n    MsgBox \"\xD0\x96\"\r\nEnd Sub\r\n";
    const std::string wideBook = Copy("no-vba/empty.xls", "wide-macro.xls");
    ASSERT_EQ(RunCli({"add-module", "--yes", "--source", wideSource, wideBook}).status, 0);

    // Order of rows: the eight kinds of workbook, then present, bad, xlsx, held, readOnly.
    std::vector<std::string> all = paths;
    for (const auto& path : {present, bad, xlsx, held, readOnly}) all.push_back(path);
    std::map<std::string, Untouched> before;
    for (const auto& path : all) before[path] = StateOf(path);
    before[wide] = StateOf(wide);
    const auto names = FolderNames(work.path().toStdString());

    std::vector<std::string> args = {"apply", book, "SQR"};
    args.insert(args.end(), all.begin(), all.end());
    for (const char* option : {"--yes", "--dry-run", "--skip-present"}) args.push_back(option);
    Result dry = RunCli(args);
    Result wideDry = RunCli({"apply", wideBook, "Wide", wide, "--yes", "--dry-run"});

    // Neither dry run may touch any workbook's bytes or modification time.
    for (const auto& [path, state] : before) EXPECT_TRUE(StateOf(path) == state) << path << " changed";
    // Nor may a dry run leave any new file in the folder.
    EXPECT_EQ(FolderNames(work.path().toStdString()), names);

    EXPECT_EQ(dry.status, 1);
    const std::vector<std::string> out = Lines(dry.out);
    // One line per workbook, then "Done.", an empty line and the summary.
    ASSERT_EQ(out.size(), all.size() + 3) << dry.out;
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(out[i], "would change: " + paths[i]);
    EXPECT_EQ(out[paths.size()], "already present: " + present);
    for (std::size_t i = paths.size() + 1; i < all.size(); ++i)
        EXPECT_EQ(out[i].rfind("not changed: " + all[i] + ": ", 0), 0u) << out[i];
    // The held workbook is the third of the four that fail, and its reason names the lock file.
    EXPECT_NE(out[paths.size() + 3].find(".~lock.held.xls#"), std::string::npos) << out[paths.size() + 3];
    EXPECT_NE(out[paths.size() + 4].find("read-only"), std::string::npos) << out[paths.size() + 4];
    // With 8 kinds of workbook the summary reads "Nothing was written: 8 workbook(s) would change,
    // 1 already present, 4 not changed."
    EXPECT_EQ(dry.out.substr(dry.out.find("\nDone.") + 1),
              "Done.\n\nNothing was written: " + std::to_string(paths.size()) +
                  " workbook(s) would change, 1 already present, 4 not changed.\n");
    // Standard error: the question about the workbook held open, and no line about a
    // workbook, each of which has its one line on standard output.
    for (const std::string& path : all) EXPECT_EQ(dry.err.find(path + ": "), std::string::npos) << dry.err;

    EXPECT_EQ(wideDry.status, 1);
    EXPECT_NE(wideDry.out.find("not changed: " + wide + ": "), std::string::npos) << wideDry.out;
    EXPECT_NE(wideDry.out.find("code page"), std::string::npos) << wideDry.out;

    // The same run for real reports the same.
    ::chmod(readOnly.c_str(), 0444);
    // The same arguments without --dry-run.
    args.erase(std::find(args.begin(), args.end(), "--dry-run"));
    Result real = RunCli(args);
    EXPECT_EQ(real.status, dry.status);
    std::string expected = dry.out;
    // Turns the dry run's report into the report a real run must give. "would change: " is 14
    // characters and becomes "changed: ". The 21-character "Nothing was written: " is dropped, and
    // " would change," becomes " changed,". The summary thus becomes "8 workbook(s) changed, 1
    // already present, 4 not changed."
    for (std::size_t at; (at = expected.find("would change: ")) != std::string::npos;) expected.replace(at, 14, "changed: ");
    expected.replace(expected.find("Nothing was written: "), 21, "");
    expected.replace(expected.find(" would change,"), 14, " changed,");
    EXPECT_EQ(real.out, expected);
}

}  // namespace
}  // namespace tolvarin

namespace tolvarin {
namespace {

TEST_F(CommandLine, MacroEnabledCopyWritesACopyBesideEachWorkbookThatCannotHoldMacros) {
    const std::string book = Fixture("with-vba-xls/SquareMacro.xls");
    const std::string folder = work.path().toStdString();
    const std::string xlsx = Copy("no-vba/55640.xlsx");
    // A template built outside the fixtures folder. Its copy must keep template form, so .xltx
    // becomes .xltm.
    const std::string xltx = Copy("../generated/55640.xltx", "template.xltx");
    const std::string xls = Copy("no-vba/empty.xls");
    const std::string taken = Copy("no-vba/Test_LotsOfSheets.xlsx", "taken.xlsx");
    // A file already holding the name the copy of taken.xlsx would take. It must never be
    // overwritten.
    std::ofstream(folder + "/taken.xlsm") << "mine";
    const std::vector<std::string> originals = {xlsx, xltx, taken};
    std::map<std::string, std::string> before;
    for (const auto& path : originals) before[path] = Bytes(path);
    const auto names = FolderNames(folder);
    const std::vector<std::string> args = {"apply", book, "SQR", xlsx, xltx, xls, taken, "--yes", "--macro-enabled-copy"};

    std::vector<std::string> dryArgs = args;
    dryArgs.push_back("--dry-run");
    Result dry = RunCli(dryArgs);
    EXPECT_EQ(dry.status, 1);
    // The dry run describes the copies it would make but creates no file.
    EXPECT_EQ(FolderNames(folder), names);
    std::vector<std::string> out = Lines(dry.out);
    ASSERT_GE(out.size(), 4u) << dry.out;
    EXPECT_EQ(out[0], "would change: " + xlsx + ": would be saved as " + folder + "/55640.xlsm");
    EXPECT_EQ(out[1], "would change: " + xltx + ": would be saved as " + folder + "/template.xltm");
    // An .xls workbook can hold macros already, so it is changed in place and no copy is made.
    EXPECT_EQ(out[2], "would change: " + xls);
    EXPECT_EQ(out[3].rfind("not changed: " + taken + ": \"" + folder + "/taken.xlsm\" already exists", 0), 0u) << out[3];

    Result run = RunCli(args);
    EXPECT_EQ(run.status, 1);
    out = Lines(run.out);
    ASSERT_GE(out.size(), 4u) << run.out;
    EXPECT_EQ(out[0], "changed: " + xlsx + ": saved as " + folder + "/55640.xlsm");
    EXPECT_EQ(out[1], "changed: " + xltx + ": saved as " + folder + "/template.xltm");
    EXPECT_EQ(out[2], "changed: " + xls);
    EXPECT_EQ(out[3].rfind("not changed: " + taken + ": \"" + folder + "/taken.xlsm\" already exists", 0), 0u) << out[3];
    // The workbooks that got a copy keep their own bytes. Only the new copies carry the macro.
    for (const auto& path : originals) EXPECT_EQ(Bytes(path), before[path]) << path;
    EXPECT_EQ(Bytes(folder + "/taken.xlsm"), "mine");
    // Exactly two new files, the copies of the .xlsx and the .xltx workbooks.
    EXPECT_EQ(FolderNames(folder).size(), names.size() + 2);
    const std::string macro = RunCli({"show", book, "SQR"}).out;
    // The last module of each copy is SQR as show prints it, minus the line break that show adds.
    for (const char* copy : {"/55640.xlsm", "/template.xltm"}) EXPECT_EQ(LastModuleCode(folder + copy) + "\n", macro) << copy;

    // add-module makes the same copies, and names them.
    const std::string source = folder + "/hello.bas";
    std::ofstream(source) << "Sub Hello()\r\n    MsgBox \"Hello\"\r\nEnd Sub\r\n";
    const std::string other = Copy("no-vba/55640.xlsx", "other.xlsx");
    const std::string otherBefore = Bytes(other);
    Result add = RunCli({"add-module", "--yes", "--source", source, other, "--macro-enabled-copy"});
    EXPECT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(add.out, other + ": saved as " + folder + "/other.xlsm, new module Module1\n");
    EXPECT_EQ(LastModuleCode(folder + "/other.xlsm"), "Sub Hello()\r\n    MsgBox \"Hello\"\r\nEnd Sub");
    const std::string copyBefore = Bytes(folder + "/other.xlsm");
    // The copy from the first add-module now holds the name, so the second run fails and neither
    // file changes.
    Result again = RunCli({"add-module", "--yes", "--source", source, other, "--macro-enabled-copy"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("\"" + folder + "/other.xlsm\" already exists"), std::string::npos) << again.err;
    EXPECT_EQ(Bytes(other), otherBefore);
    EXPECT_EQ(Bytes(folder + "/other.xlsm"), copyBefore);
}

// A re-run over copies an earlier run saved: a copy that holds the macro by the rule a
// workbook is looked at with is already present, read and never written; any other
// copy is refused as a name taken, as without the look.
TEST_F(CommandLine, ARerunOfMacroEnabledCopiesFindsTheCopiesHoldingTheMacroAndExitsZero) {
    const std::string squares = Fixture("with-vba-xls/SquareMacro.xls");
    const std::string root = work.path().toStdString();
    // A macro workbook whose SQR has another text.
    const std::string source = root + "/sqr.bas";
    // The same name as SquareMacro's SQR, but with a different text. A copy holding this SQR does
    // not match SquareMacro's.
    std::ofstream(source) << "Function SQR(n)\r\n    ' another text\r\n    SQR = n * n\r\nEnd Function\r\n";
    const std::string otherSquares = Copy("no-vba/empty.xls", "other-squares.xls");
    ASSERT_EQ(RunCli({"add-module", "--yes", "--source", source, otherSquares}).status, 0);

    // One rerun over a copy made earlier. status is the exit code expected, and present says
    // whether the copy should count as already present.
    struct Case {
        const char* what;
        std::string firstBook, firstEntry;  // what the first run put into the copy
        std::vector<std::string> options;   // of the second run, which applies SQR
        bool copyIsALink = false;
        int status = 0;
        bool present = false;
    };
    const std::vector<Case> cases = {
        {"--skip-present", squares, "SQR", {"--skip-present"}, false, 0, true},
        {"--replace", squares, "SQR", {"--replace"}, false, 0, true},
        {"a dry run", squares, "SQR", {"--skip-present", "--dry-run"}, false, 0, true},
        {"the copy holds another macro", squares, "ONE", {"--skip-present"}, false, 1, false},
        {"the copy holds another text of the macro", otherSquares, "SQR", {"--replace"}, false, 1, false},
        {"no look for the macro", squares, "SQR", {}, false, 1, false},
        {"the copy's name is a link to a copy holding the macro", squares, "SQR", {"--skip-present"}, true, 1, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Each case works in a folder of its own, so the copies of the cases cannot see each
        // other.
        const std::string folder = root + "/case" + std::to_string(i);
        const std::string book = Copy("no-vba/55640.xlsx", "case" + std::to_string(i) + "/b.xlsx");
        const std::string copy = folder + "/b.xlsm";
        // The first run makes b.xlsm beside b.xlsx and puts the chosen entry into it.
        ASSERT_EQ(RunCli({"apply", c.firstBook, c.firstEntry, book, "--yes", "--macro-enabled-copy"}).status, 0);
        if (c.copyIsALink) {
            fs::rename(copy, folder + "/made.xlsm");
            // The copy's name becomes a relative link to the real copy. Only a real file at that
            // name may count as present.
            fs::create_symlink("made.xlsm", copy);
        }
        std::map<std::string, Untouched> before;
        // Every entry's state is recorded, the link included. StateOf follows the link to the file
        // it points to.
        for (const std::string& name : FolderNames(folder)) before[name] = StateOf(name);

        std::vector<std::string> args = {"apply", squares, "SQR", book, "--yes", "--macro-enabled-copy"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result rerun = RunCli(args);

        EXPECT_EQ(rerun.status, c.status) << rerun.out << rerun.err;
        const std::vector<std::string> out = Lines(rerun.out);
        ASSERT_FALSE(out.empty());
        if (c.present)
            EXPECT_EQ(out[0], "already present: " + book + ": in " + copy);
        else
            EXPECT_EQ(out[0].rfind("not changed: " + book + ": \"" + copy + "\" already exists", 0), 0u) << out[0];
        EXPECT_EQ(rerun.err, "");
        std::vector<std::string> names;
        for (const auto& [name, state] : before) {
            // The map keeps its keys in sorted order, so this list matches what FolderNames
            // returns when nothing was added or removed.
            names.push_back(name);
            EXPECT_TRUE(StateOf(name) == state) << name << " changed";
        }
        EXPECT_EQ(FolderNames(folder), names);
    }
    // The first case's copy, looked at once more after all the cases, is still found present.
    const std::string finished = root + "/case0/b.xlsx";
    EXPECT_EQ(RunCli({"apply", squares, "SQR", finished, "--yes", "--macro-enabled-copy", "--skip-present"}).out,
              "already present: " + finished + ": in " + root + "/case0/b.xlsm\nDone.\n\n0 workbook(s) changed, 1 "
              "already present.\n");
}

}  // namespace
}  // namespace tolvarin
