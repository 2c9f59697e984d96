// The bash completion of tolvarin-cli, sourced into a real bash and asked as bash
// asks it: the words of the line so far and the index of the word being completed.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace tolvarin {
namespace {

const std::string kCli = std::string(TOLVARIN_BINARY_DIR) + "/tolvarin-cli";
const std::string kCompletion = std::string(TOLVARIN_TEST_DATA) + "/../../packaging/bash-completion/tolvarin-cli";
const std::string kMacroBook = std::string(TOLVARIN_TEST_DATA) + "/fixtures/with-vba-xls/SquareMacro.xls";

// The completions of the last word of the line, run in the folder.
std::set<std::string> Complete(const std::string& folder, const std::vector<std::string>& words) {
    QStringList arguments{"-c",
                          "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _tolvarin_cli; "
                          "printf '%s\\n' \"${COMPREPLY[@]}\"",
                          "bash", QString::fromStdString(kCompletion), QString::fromStdString(kCli)};
    for (std::size_t i = 1; i < words.size(); ++i) arguments << QString::fromStdString(words[i]);
    QProcess bash;
    bash.setWorkingDirectory(QString::fromStdString(folder));
    bash.start("bash", arguments);
    if (!bash.waitForFinished(60000)) return {"did not finish"};
    std::set<std::string> found;
    for (const QString& line : QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        found.insert(line.toStdString());
    return found;
}

TEST(BashCompletion, CompletesCommandsOptionsAndTheKindOfFileEachArgumentTakes) {
    ASSERT_TRUE(std::filesystem::exists(kCli)) << "tolvarin-cli is not built in " << kCli;
    QTemporaryDir work;
    const std::string folder = work.path().toStdString();
    for (const char* name : {"a.xls", "b.XLSM", "c.xlsx", "notes.txt"}) std::ofstream(folder + "/" + name) << "x";
    std::filesystem::create_directory(folder + "/sub");
    const std::set<std::string> workbooks = {"a.xls", "b.XLSM", "c.xlsx", "sub/"};

    const struct {
        std::vector<std::string> words;  // the word completed last; the program's name first
        std::set<std::string> expected;
    } cases[] = {
        {{"tolvarin-cli", ""}, {"add-module", "apply", "export", "help", "list", "modules", "scan", "show"}},
        {{"tolvarin-cli", "ex"}, {"export"}},
        {{"tolvarin-cli", "--v"}, {"--version"}},
        {{"tolvarin-cli", "help", "ap"}, {"apply"}},
        {{"tolvarin-cli", "apply", "--s"}, {"--skip-present"}},
        {{"tolvarin-cli", "add-module", "--"}, {"--help", "--source", "--encoding", "--macro-enabled-copy", "--yes"}},
        {{"tolvarin-cli", "add-module", "--encoding", ""}, {"utf-8", "utf-16", "windows-1252"}},
        {{"tolvarin-cli", "export", "--encoding", "n"}, {"native"}},
        {{"tolvarin-cli", "list", ""}, workbooks},
        {{"tolvarin-cli", "apply", "--folder", ""}, {"sub/"}},
        {{"tolvarin-cli", "apply", "--yes", "a.xls", "ONE", "b"}, {"b.XLSM"}},
        {{"tolvarin-cli", "apply", "a.xls", "ONE", "a.xls", "--folder", "sub", ""}, workbooks},
        {{"tolvarin-cli", "export", "a.xls", ""}, {"sub/"}},
        {{"tolvarin-cli", "show", kMacroBook, ""}, {"SQR", "ONE", "TWO"}},
        {{"tolvarin-cli", "show", kMacroBook, "O"}, {"ONE"}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& word : c.words) line += word + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(Complete(folder, c.words), c.expected);
    }
}

}  // namespace
}  // namespace tolvarin
