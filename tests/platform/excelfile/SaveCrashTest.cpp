// tolvarin-cli killed at random moments while it saves a large workbook: the file
// is always either its old bytes or a complete, readable new file, and one more
// run leaves nothing of ours in the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "EngineTestSupport.h"
#include "SaveTestSupport.h"

namespace tolvarin::excelfile {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ReadBytes;
using testing::TempFolder;

// A few dozen runs keep the suite quick; TOLVARIN_CRASH_RUNS asks for more by hand.
constexpr int kKilledRuns = 30;

const std::string kCli = std::string(TOLVARIN_BINARY_DIR) + "/tolvarin-cli";

// A real workbook whose compound file also carries 4.5 MB of an embedded object's
// data, so a save takes long enough to be killed in every phase.
void MakeLargeWorkbook(const std::string& path) {
    auto root = cfb::ReadCompoundFile(ReadBytes(testing::FixturePath("no-vba/Test_LotsOfSheets.xls")), path);
    cfb::Entry object;
    object.name = "MBD0001A2B3";
    object.isStorage = true;
    cfb::Entry contents;
    contents.name = "CONTENTS";
    contents.data.resize(4500 * 1024);
    std::mt19937 random(11);
    for (auto& byte : contents.data) byte = static_cast<std::uint8_t>(random());
    object.children.push_back(std::move(contents));
    root.children.push_back(std::move(object));
    testing::WriteBytes(path, cfb::WriteCompoundFile(root));
}

// `preload`, when given, is loaded into the CLI ahead of everything else.
pid_t StartCli(const std::string& source, const std::string& workbook, const char* preload = nullptr) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The child's output is noise here, and a child that cannot quiet it still runs.
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        if (preload) ::setenv("LD_PRELOAD", preload, 1);
        ::execl(kCli.c_str(), "tolvarin-cli", "add-module", "--yes", "--source", source.c_str(), workbook.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

int Finish(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsOurs(const std::string& name) { return name.rfind(".~tolvarin-", 0) == 0; }

// Kills saves of a large workbook at random moments; `preload` as StartCli's.
void KillSaves(const char* preload) {
    TempFolder sources;
    const std::string source = sources.Path() + "/Hello.bas";
    testing::WriteBytes(source, Bytes(testing::kMacro.begin(), testing::kMacro.end()));
    TempFolder folder;
    const std::string workbook = folder.Path() + "/large.xls";
    MakeLargeWorkbook(workbook);

    // One whole run sets the span in which the kills fall.
    auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(Finish(StartCli(source, workbook, preload)), 0);
    const auto whole = std::chrono::steady_clock::now() - began;

    int runs = kKilledRuns;
    if (const char* asked = std::getenv("TOLVARIN_CRASH_RUNS")) runs = std::atoi(asked);
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
    int completed = 0, leftBehind = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const Bytes before = ReadBytes(workbook);
        const auto contentsBefore = testing::Contents(workbook);
        const std::size_t componentsBefore = testing::Read(workbook).size();

        const pid_t child = StartCli(source, workbook, preload);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        Finish(child);
        for (const std::string& name : folder.Names()) leftBehind += IsOurs(name);

        if (ReadBytes(workbook) == before) continue;
        ++completed;
        const auto components = testing::Read(workbook);
        ASSERT_EQ(components.size(), componentsBefore + 1);
        EXPECT_EQ(components.back().code, testing::kMacro);
        const auto contentsAfter = testing::Contents(workbook);
        for (const auto& [name, bytes] : contentsBefore)
            if (name.rfind("/_VBA_PROJECT_CUR/", 0) != 0) EXPECT_TRUE(contentsAfter.at(name) == bytes) << name;
    }
    std::cout << runs << " runs killed, " << completed << " of them after the new file was in place, " << leftBehind
              << " leaving a file of ours beside it\n";

    ASSERT_EQ(Finish(StartCli(source, workbook, preload)), 0);
    for (const std::string& name : folder.Names()) EXPECT_FALSE(IsOurs(name)) << "left behind: " << name;
    EXPECT_EQ(folder.Names().size(), 1u);
}

TEST(SaveCrash, AKilledSaveLeavesTheOldFileOrACompleteNewOne) {
#ifndef TOLVARIN_BUILDS_CLI
    GTEST_SKIP() << "no tolvarin-cli in this build";
#endif
    ASSERT_TRUE(std::filesystem::exists(kCli)) << "tolvarin-cli is missing: " << kCli;
    KillSaves(nullptr);
}

// Where the new file must have a name from the start, a kill leaves it behind; the
// next save of the workbook removes it.
TEST(SaveCrash, WithoutUnnamedTemporaryFilesTheNextSaveRemovesWhatAKillLeft) {
#ifndef TOLVARIN_NO_TMPFILE_PRELOAD
    GTEST_SKIP() << "no tolvarin-cli in this build";
#else
    ASSERT_TRUE(std::filesystem::exists(kCli)) << "tolvarin-cli is missing: " << kCli;
    TempFolder marks;
    const std::string refused = marks.Path() + "/refused";
    ::setenv("TOLVARIN_TMPFILE_REFUSED", refused.c_str(), 1);
    KillSaves(TOLVARIN_NO_TMPFILE_PRELOAD);
    ::unsetenv("TOLVARIN_TMPFILE_REFUSED");
    EXPECT_TRUE(std::filesystem::exists(refused)) << "the saves never asked for an unnamed file";
#endif
}

}  // namespace
}  // namespace tolvarin::excelfile
