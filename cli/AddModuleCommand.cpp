// tolvarin-cli add-module: one macro file added as a new standard module to many workbooks,
// by the batch run of "&Start Tolvarin" with the file's text as its macro.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "batch/BatchRun.h"
#include "cli/Command.h"
#include "cli/MacroCommandSupport.h"
#include "cli/Descriptor.h"
#include "cli/SourceEncoding.h"
#include "platform/Failure.h"
#include "platform/excelfile/vba/SourceGrammar.h"

namespace tolvarin::cli {

namespace {

// Far beyond any module the VBA editor holds (it stops at 65,535 lines); a larger
// file is no module, and reading it would only use up memory.
constexpr std::size_t kMaxSourceBytes = 16u << 20;

// The bytes of a regular file of bounded size. The file is opened without
// waiting (a FIFO would block a plain open) and looked at through the open
// descriptor, so what is checked is what is read.
std::string ReadSourceBytes(const std::string& path) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) throw SourceRefusal{std::strerror(errno)};
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throw SourceRefusal{std::strerror(errno)};
    if (S_ISDIR(info.st_mode)) throw SourceRefusal{"it is a folder"};
    if (!S_ISREG(info.st_mode)) throw SourceRefusal{"it is not a regular file"};
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxSourceBytes)
        throw SourceRefusal{"it is larger than " + std::to_string(kMaxSourceBytes >> 20) +
                            " MB, too large for a module"};
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw SourceRefusal{std::strerror(errno)};
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // A file that grows while it is read stops at the limit all the same.
        if (bytes.size() > kMaxSourceBytes)
            throw SourceRefusal{"it is larger than " + std::to_string(kMaxSourceBytes >> 20) +
                            " MB, too large for a module"};
    }
    return bytes;
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// The module text of a source file's text: lines joined with CR LF, without the
// Attribute lines an export carries (the editor never shows them) and without a
// final line end. Texts that would make no standard module are refused.
std::string ModuleTextFromSource(const std::string& text) {
    if (text.find('\0') != std::string::npos)
        throw SourceRefusal{"it holds NUL characters, so it is no text (UTF-16 without a byte order mark?)"};
    const std::vector<std::string> lines = excelfile::vba::SplitLines(text);
    for (const std::string& line : lines) {
        if (IsBlank(line)) continue;
        if (excelfile::vba::IsExportVersionHeader(line))
            throw SourceRefusal{"it is a class or form export (it starts with \"" + line +
                                "\"), not a standard module"};
        break;
    }
    std::vector<std::string> shown;
    bool attributes = false;
    for (const std::string& line : lines) {
        if (excelfile::vba::IsAttributeLine(line))
            attributes = true;
        else
            shown.push_back(line);
    }
    while (!shown.empty() && IsBlank(shown.back())) shown.pop_back();
    if (shown.empty()) throw SourceRefusal{attributes ? "it holds only Attribute lines, no code" : "it holds no code"};
    std::string module;
    for (std::size_t i = 0; i < shown.size(); ++i) module += (i > 0 ? "\r\n" : "") + shown[i];
    return module;
}

// The text of a source file that carries Attribute lines (an export), for the
// new module to keep them; "" for plain code.
std::string ExportedSource(const std::string& text) {
    for (const std::string& line : excelfile::vba::SplitLines(text))
        if (excelfile::vba::IsAttributeLine(line)) return text;
    return {};
}

constexpr const char* kName = "add-module";

// As given; each option is taken once, so that a second --source is not
// quietly dropped while the workbooks change.
struct AddModuleArguments {
    std::vector<std::string> sources, encodings, workbooks;
    bool macroEnabledCopy = false;
    bool yes = false;
};

int RunAddModule(const AddModuleArguments& args) {
    if (args.sources.size() > 1) return UsageError(kName, "--source is given twice");
    if (args.encodings.size() > 1) return UsageError(kName, "--encoding is given twice");
    std::optional<SourceEncoding> encoding;
    if (!args.encodings.empty()) {
        encoding = SourceEncodingNamed(args.encodings.front());
        if (!encoding) return UsageError(kName, "--encoding takes utf-8, utf-16 or windows-1252");
    }
    const std::string source = args.sources.front();
    if (source.empty()) return ArgumentsError(kName);
    const std::vector<std::string>& workbooks = args.workbooks;
    std::string text, exported;
    try {
        const std::string decoded = DecodeSource(ReadSourceBytes(source), encoding.value_or(SourceEncoding::kDetect));
        text = ModuleTextFromSource(decoded);
        exported = ExportedSource(decoded);
    } catch (const SourceRefusal& refusal) {
        std::cerr << "tolvarin-cli: the source file " << source << " is not used: " << refusal.why
                  << ". No workbook was changed.\n";
        return 1;
    }

    MacroConsole session;
    AppContext& form = session.form();
    // The guard's question: --yes goes on beside a running spreadsheet program.
    session.console.prompts.questionAnswer = args.yes ? ui::vbYes : ui::vbNo;
    // Each workbook is told by its own line; the run's closing message and progress would repeat them.
    session.console.prompts.quiet = true;
    session.console.progress.quiet = true;
    session.console.failures.holdRowFailures = true;
    session.console.failures.showLocation = false;
    form.RunOptions.macroEnabledCopy = args.macroEnabledCopy;
    form.RunOptions.macro = MacroText{text, exported};
    for (const auto& path : workbooks) session.console.list.Add(path);

    const BatchOutcome outcome = RunBatch(form, [&](const RowOutcome& row) {
        const std::vector<FailureReport> failures = session.console.failures.TakeRowFailures(row.row);
        if (row.changed) {
            std::string line = row.path + (row.savedAs.empty() ? ": saved" : ": saved as " + row.savedAs) +
                               ", new module " + row.moduleName;
            for (const auto& note : row.notes) line += ". " + note;
            std::cout << line << "\n";
            std::cout.flush();
            // A failure of a row that still succeeded has no line of its own.
            for (const FailureReport& failure : failures) session.console.failures.Print(failure);
        } else if (row.firstRow != 0) {
            std::cout << row.path << ": " << row.reason << "\n";
            std::cout.flush();
        } else {
            std::cout.flush();
            std::cerr << row.path << ": not saved: " << row.reason << "\n";
        }
    });
    return outcome.ran && outcome.notChanged == 0 && outcome.notReached == 0 ? 0 : 1;
}

const CommandRegistration registration({
    kName,
    "--source FILE.bas WORKBOOK... [--encoding utf-8|utf-16|windows-1252] [--macro-enabled-copy] [--yes]",
    "Add the text of FILE as a new standard module to each workbook and save it.",
    [](CLI::App& arguments) -> std::function<int()> {
        auto args = std::make_shared<AddModuleArguments>();
        arguments.add_option("WORKBOOK", args->workbooks, "a workbook to add the module to")->required();
        arguments.add_option("--source", args->sources, "the module's text, plain or as the editor exports it")
            ->type_name("FILE.bas")
            ->required()
            ->allow_extra_args(false)  // one value each time, the next word is an argument
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        arguments.add_option("--encoding", args->encodings,
                             "read FILE strictly in this encoding, not as its byte order mark or its bytes say")
            ->type_name("utf-8|utf-16|windows-1252")
            ->allow_extra_args(false)  // one value each time, the next word is an argument
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        arguments.add_flag("--macro-enabled-copy", args->macroEnabledCopy,
                           "save a workbook that cannot hold macros (.xlsx, .xltx) as a macro-enabled copy beside it");
        arguments.add_flag("--yes", args->yes, "go on while a spreadsheet program runs or a workbook is held open");
        return [args] { return RunAddModule(*args); };
    },
});

}  // namespace

}  // namespace tolvarin::cli
