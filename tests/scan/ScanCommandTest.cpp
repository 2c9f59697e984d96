// tolvarin-cli scan, run as a user would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fs/FileSystem.h"
#include "scan/TempTree.h"
#include "scan/TreePastPathLimit.h"

namespace tolvarin {
namespace {

// status stays -1 when the shell could not be started.
struct CliRun {
    int status = -1;
    std::string out;
};

// Runs the command line tool with the arguments (single-quoted for the shell);
// standard error goes to errors, or nowhere.
CliRun RunCli(const std::vector<std::string>& args, const std::string& errors = "/dev/null") {
    // TOLVARIN_BINARY_DIR is a build-time definition giving where the tool was built.
    const std::string program = std::string(TOLVARIN_BINARY_DIR) + "/tolvarin-cli";
    std::string command = "'" + program + "' scan";
    for (const auto& arg : args) command += " '" + arg + "'";
    // Standard error goes to the named file so the test for the path limit can read it back
    // afterwards.
    command += " 2>'" + errors + "'";
    CliRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    // pclose returns the shell's wait status, and WEXITSTATUS takes the tool's exit code from it.
    run.status = WEXITSTATUS(pclose(pipe));
    return run;
}

class ScanCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Failing here stops every test in this fixture with one clear message instead of a run of
        // wrong statuses.
        ASSERT_TRUE(std::filesystem::exists(std::string(TOLVARIN_BINARY_DIR) + "/tolvarin-cli"))
            << "tolvarin-cli is not built";
    }
    testing::TempTree tree;
};

// The default pattern matches .xls in any case but not .xlsx, "~$" or lock files. Files in a
// folder come before its subfolders. The link "loop" leads back to the root: the root's own files
// show once more under it, but the walk does not go down into it again.
TEST_F(ScanCommand, PrintsTheButtonsRowsInOrder) {
    for (const char* name : {"b.xls", "a.XLS", "c.xlsx", "~$a.xls", ".~lock.a.xls#", "x/y/deep.xls", "Données/d.xls"})
        tree.File(name);
    tree.Link("x/y/loop", tree.Path());
    const std::string r = tree.Path();

    CliRun xls = RunCli({r});
    EXPECT_EQ(xls.status, 0);
    EXPECT_EQ(xls.out, r + "/a.XLS\n" + r + "/b.xls\n" + r + "/Données/d.xls\n" + r + "/x/y/deep.xls\n" + r +
                           "/x/y/loop/a.XLS\n" + r + "/x/y/loop/b.xls\n");

    // With "*", .xlsx is listed, but "~$" and lock files are still left out, so the tool drops
    // them whatever the pattern.
    CliRun all = RunCli({r + "/", "*"});
    EXPECT_EQ(all.status, 0);
    EXPECT_NE(all.out.find(r + "/c.xlsx\n"), std::string::npos);
    EXPECT_EQ(all.out.find("~$a.xls"), std::string::npos);
    EXPECT_EQ(all.out.find(".~lock"), std::string::npos);
}

// A missing path or a file gives exit status 1. No argument, or three arguments, gives status 2.
TEST_F(ScanCommand, RefusesWhatIsNoFolder) {
    tree.File("a.xls");
    EXPECT_EQ(RunCli({tree.Path("missing")}).status, 1);
    EXPECT_EQ(RunCli({tree.Path("a.xls")}).status, 1);
    EXPECT_EQ(RunCli({}).status, 2);
    EXPECT_EQ(RunCli({tree.Path(), "xls", "extra"}).status, 2);
}

// Standard output holds only the files whose paths fit. Each file past the limit gets one line on
// standard error with its length and the limit minus one, and the exit status becomes 1.
TEST_F(ScanCommand, FilesPastThePathLimitGetALineEachOnStandardErrorAndExitStatus1) {
    const testing::TreePastPathLimit expected = testing::BuildTreePastPathLimit(tree);
    testing::TempTree scratch;
    const std::string errors = scratch.Path("errors");
    const CliRun run = RunCli({tree.Path()}, errors);
    EXPECT_EQ(run.status, 1);
    std::string listed, reported;
    for (const auto& path : expected.listed) listed += path + "\n";
    for (const auto& path : expected.reported)
        reported += "not listed: " + path + ": its path is " + std::to_string(path.size()) +
                    " bytes long; this system opens paths of at most " + std::to_string(fs::PathLimit() - 1) +
                    " bytes\n";
    EXPECT_TRUE(run.out == listed) << run.out;
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(said == reported) << said.size() << " bytes on standard error";
}

}  // namespace
}  // namespace tolvarin
