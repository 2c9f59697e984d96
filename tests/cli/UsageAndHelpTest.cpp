// tolvarin-cli's help and usage errors, through the real program: each command's
// help by --help and by "help COMMAND", an unknown option, a missing argument.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tolvarin {
namespace {

// Built from the TOLVARIN_BINARY_DIR path given at build time; the fixture's SetUp checks that the
// file exists, so an unbuilt program fails every test with that message instead of with puzzling
// exit codes.
const std::string kCli = std::string(TOLVARIN_BINARY_DIR) + "/tolvarin-cli";

// A status of -1 stands for a run that crashed or timed out, which is never an exit code the tests
// expect; out and err hold the whole of each stream.
struct Result {
    int status = -1;
    std::string out, err;
};

// Runs the real program with an argument list and no shell, so each string arrives as one argument
// even with spaces in it. It waits up to 60000 ms; on a timeout it kills the process and waits
// again so that none is left running, and returns -1 with "did not finish" as err.
Result Cli(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    QProcess process;
    process.start(QString::fromStdString(kCli), list);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {-1, "", "did not finish"};
    }
    // The exit code counts only on a normal exit, so a crash gives -1 and cannot pass a check for
    // status 0, 1 or 2.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// Splits on '\n' without keeping it: "a\n\nb\n" gives {"a", "", "b"}, so blank lines inside stay
// as "", a final newline adds no empty line, and "" gives no lines at all.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Only a last piece that has no newline after it is added here.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// rfind from position 0 can only match at the very start, so this is a prefix test.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The words of a text that start with "--", up to a character that ends an option name.
std::set<std::string> LongOptions(const std::string& text) {
    std::set<std::string> options;
    // Each search starts two characters past the last "--" found; for "[--folder DIR] [--help]" it
    // finds "--folder", which ends at the space, and "--help", which ends at ']'.
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        // When the option runs to the end of the text, end is npos, substr takes the rest, and the
        // loop stops below.
        const std::size_t end = text.find_first_of(" ]|[,\n", at);
        // --help is left out on both sides because its own option line is checked separately, by
        // the search for "--help" in the option lines.
        if (text.substr(at, end - at) != "--help") options.insert(text.substr(at, end - at));
        if (end == std::string::npos) break;
    }
    return options;
}

class UsageAndHelp : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kCli)) << "tolvarin-cli is not built in " << kCli; }
};

// A workbook that exists, so the missing-argument cases fail for the missing argument and not for
// a missing file.
const std::string kMacroBook = std::string(TOLVARIN_TEST_DATA) + "/fixtures/with-vba-xls/SquareMacro.xls";

TEST_F(UsageAndHelp, EachCommandPrintsItsUsageAndNamesWhatIsWrongInOneLine) {
    const struct {
        std::string command;
        std::vector<std::string> missingArgument;  // arguments that leave out a needed one
        std::string missingSays;
    } cases[] = {
        {"modules", {}, "modules takes WORKBOOK..."},
        {"add-module", {"x.xls"}, "add-module takes --source FILE.bas WORKBOOK..."},
        {"list", {}, "list takes MACROBOOK"},
        {"show", {kMacroBook}, "show takes MACROBOOK ENTRY"},
        {"apply", {kMacroBook, "SQR"}, "apply needs a WORKBOOK or --folder"},
        {"scan", {}, "scan takes FOLDER [EXTENSION]"},
        {"export", {kMacroBook}, "export takes WORKBOOK DIR"},
        {"help", {"no-such-command"}, "unknown command 'no-such-command'"},
    };
    // For each command: its help by --help, the same help by "help COMMAND", then two wrong
    // command lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Result help = Cli({c.command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        const std::vector<std::string> lines = Lines(help.out);
        // At least four lines are needed: the synopsis, the sentence, the blank line and at least
        // one option line.
        ASSERT_GE(lines.size(), 4u) << help.out;
        // The synopsis, one sentence on what the command does, a blank line, then
        // one line per argument and option.
        EXPECT_TRUE(StartsWith(lines[0], "Usage: tolvarin-cli " + c.command + " ")) << lines[0];
        EXPECT_EQ(lines[1].back(), '.') << lines[1];
        EXPECT_EQ(lines[2], "");
        std::string optionLines;
        // Every line after the blank one must start with two spaces, hold some text after them,
        // and have a two-space gap after column 2 that parts the name from its description.
        for (std::size_t i = 3; i < lines.size(); ++i) {
            EXPECT_TRUE(StartsWith(lines[i], "  ")) << lines[i];
            EXPECT_NE(lines[i].find_first_not_of(' ', 2), std::string::npos) << lines[i];
            EXPECT_NE(lines[i].find("  ", 2), std::string::npos) << "no description: " << lines[i];
            // Only lines starting "  -" are option lines, cut at the first two-space gap from
            // column 3; a line such as "  --folder DIR  Apply to DIR" keeps "  --folder DIR", so
            // words in descriptions never count as options.
            if (StartsWith(lines[i], "  -")) optionLines += lines[i].substr(0, lines[i].find("  ", 3)) + "\n";
        }
        EXPECT_NE(optionLines.find("--help"), std::string::npos) << help.out;
        // The synopsis names the options the command takes, and no other.
        EXPECT_EQ(LongOptions(lines[0]), LongOptions(optionLines)) << help.out;

        // "help COMMAND" must print exactly what COMMAND --help prints.
        const Result asked = Cli({"help", c.command});
        EXPECT_EQ(asked.status, 0);
        EXPECT_EQ(asked.out, help.out);

        // Usage errors: nothing on stdout, one line on stderr naming the problem, exit status 2.
        const std::vector<std::pair<std::vector<std::string>, std::string>> wrong = {
            {{"--no-such-option"}, "unknown option --no-such-option"},
            {c.missingArgument, c.missingSays},
        };
        // Each wrong line is the command followed by the case's arguments; for "help" the
        // missing-argument case is an unknown command name.
        for (const auto& [arguments, says] : wrong) {
            std::vector<std::string> line = {c.command};
            line.insert(line.end(), arguments.begin(), arguments.end());
            const Result result = Cli(line);
            EXPECT_EQ(result.status, 2) << says;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
            EXPECT_TRUE(StartsWith(result.err, "tolvarin-cli: " + says)) << result.err;
        }
    }
}

// The top-level help, given by --help or by a bare "help", lists the commands after a "Commands:"
// line.
TEST_F(UsageAndHelp, TheCommandListHasOneLinePerCommand) {
    const Result help = Cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // A bare "help" must print exactly what --help prints.
    EXPECT_EQ(Cli({"help"}).out, help.out);
    const std::vector<std::string> lines = Lines(help.out);
    const auto list = std::find(lines.begin(), lines.end(), "Commands:");
    ASSERT_NE(list, lines.end()) << help.out;
    std::set<std::string> commands;
    for (auto line = list + 1; line != lines.end(); ++line) {
        ASSERT_TRUE(StartsWith(*line, "  ")) << *line;
        // The name runs from column 2 to the next space; with no space, find gives npos, substr
        // takes the rest of the line, and the summary check below then fails.
        const std::string name = line->substr(2, line->find(' ', 2) - 2);
        EXPECT_NE(line->find_first_not_of(' ', 2 + name.size()), std::string::npos) << "no summary: " << *line;
        commands.insert(name);
    }
    // The names are compared as a set, so a command listed twice would still compare equal here.
    EXPECT_EQ(commands,
              (std::set<std::string>{"modules", "add-module", "list", "show", "apply", "scan", "export", "help"}));
}

// Covers a missing command, an option that needs a value given last, an unknown short option, one
// argument too many, and an unknown option placed both after and in place of the argument.
TEST_F(UsageAndHelp, WrongCommandLinesExitWithTwoAndOneLine) {
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {{}, "no command given"},
        {{"no-such-command"}, "unknown command 'no-such-command'"},
        {{"--no-such-option"}, "unknown option --no-such-option"},
        {{"apply", kMacroBook, "SQR", "x.xls", "--folder"}, "--folder needs a value"},
        {{"apply", kMacroBook, "SQR", "x.xls", "-y"}, "unknown option -y"},
        {{"add-module", "--source", kMacroBook, "x.xls", "--encoding"}, "--encoding needs a value"},
        {{"export", kMacroBook, "out", "extra"}, "export takes WORKBOOK DIR"},
        {{"list", kMacroBook, "--bogus"}, "unknown option --bogus"},
        {{"list", "--bogus"}, "unknown option --bogus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const Result result = Cli(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_TRUE(StartsWith(result.err, "tolvarin-cli: " + c.says)) << result.err;
    }
}

// After "--" a word that looks like an option is a workbook's name: modules tries to
// open it (and fails, 1) rather than calling it an unknown option (2).
TEST_F(UsageAndHelp, AfterTwoDashesEveryWordIsAnArgument) {
    // Both names look like options but follow "--", so modules must try them as files: status 1 is
    // a failure to open, and the message names the file.
    for (const std::string& name : {std::string("--help"), std::string("-x.xls")}) {
        SCOPED_TRACE(name);
        const Result result = Cli({"modules", "--", name});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(name), std::string::npos) << result.err;
    }
    // The same "--" before a real workbook must still work and list its SQR procedure.
    const Result list = Cli({"list", "--", kMacroBook});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("SQR"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace tolvarin
