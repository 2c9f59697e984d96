// tolvarin-cli apply: the batch run of "&Start Tolvarin" over the workbooks given.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "base/ProcedureLocation.h"
#include "batch/BatchRun.h"
#include "batch/ListedTwice.h"
#include "cli/Command.h"
#include "cli/MacroCommandSupport.h"
#include "filelist/AddAllFilesInFolder.h"

namespace tolvarin::cli {

namespace {

struct ApplyArguments {
    std::string macroBook;
    std::string entry;
    std::vector<std::string> workbooks;
    bool yes = false;
    bool quiet = false;
    bool verbose = false;
    RunOptions run;
    std::optional<std::string> folder;
    std::optional<std::string> extension;
};

constexpr const char* kName = "apply";

// Declares apply's arguments, parsed into the fields of parsed.
void Declare(CLI::App& arguments, ApplyArguments& parsed) {
    arguments.add_option("MACROBOOK", parsed.macroBook, "the workbook holding the macro")->required();
    arguments.add_option("ENTRY", parsed.entry, "the macro: its 0-based index in the list, or its name")->required();
    arguments.add_option("WORKBOOK", parsed.workbooks, "a workbook to add the macro to");
    arguments.add_flag("--yes", parsed.yes, "go on while a spreadsheet program runs or a workbook is held open");
    arguments.add_flag("--quiet", parsed.quiet, "print only the workbooks not changed");
    arguments.add_flag("--verbose", parsed.verbose, "also print each failure on stderr with the step that failed");
    arguments.add_option("--folder", parsed.folder, "also every workbook in FOLDER and the folders below it")
        ->type_name("FOLDER")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    arguments.add_option("--extension", parsed.extension, "the extension of the workbooks --folder adds (default xls)")
        ->type_name("EXT")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    arguments.add_flag("--skip-present", parsed.run.skipPresent,
                       "leave alone a workbook whose modules hold the macro with the same text");
    arguments.add_flag("--replace", parsed.run.replace,
                       "as --skip-present, and where a module holds another text of the macro, replace it there");
    arguments.add_flag("--dry-run", parsed.run.dryRun, "make every check up to the save and write nothing");
    arguments.add_flag("--macro-enabled-copy", parsed.run.macroEnabledCopy,
                       "save a workbook that cannot hold macros (.xlsx, .xltx) as a macro-enabled copy beside it");
}

// Returns an error message, or "" when the arguments make sense together.
std::string Check(const ApplyArguments& parsed) {
    if (parsed.extension && !parsed.folder) return "--extension goes with --folder";
    // --replace leaves a workbook holding the same text alone already; together the
    // two would read as if one of them changed what the other does.
    if (parsed.run.skipPresent && parsed.run.replace) return "--replace already skips workbooks that hold the same text; give one of --skip-present and --replace";
    if (parsed.workbooks.empty() && !parsed.folder) return "apply needs a WORKBOOK or --folder";
    return {};
}

int RunApply(const ApplyArguments& parsed) {
    if (std::string problem = Check(parsed); !problem.empty()) return UsageError(kName, problem);

    MacroConsole macro;
    // The guard's question: --yes goes on beside a running spreadsheet program.
    macro.console.prompts.questionAnswer = parsed.yes ? ui::vbYes : ui::vbNo;
    macro.console.prompts.quiet = parsed.quiet;
    macro.console.progress.quiet = parsed.quiet;
    // A workbook not changed is told by its own line; where inside the run it failed
    // is for those who ask.
    macro.console.failures.holdRowFailures = true;
    macro.console.failures.showLocation = parsed.verbose;
    macro.form().RunOptions = parsed.run;
    macro.LoadMacroBook(parsed.macroBook);
    if (macro.console.combo.ListCount() > 0) {
        auto index = FindMacroEntry(macro.console.combo, parsed.entry);
        if (!index) return UsageError(kName, "no macro entry '" + parsed.entry + "' in " + parsed.macroBook);
        macro.console.combo.SetListIndex(*index);
    }

    for (const auto& workbook : parsed.workbooks) macro.console.list.Add(workbook);
    if (parsed.folder)
        AddFolderFiles(macro.form(), *parsed.folder, "*." + parsed.extension.value_or("xls"),
                       ProcedureLocation("Form1", "PushButton6_Click"));

    BatchOutcome outcome = RunBatch(macro.form(), [&](const RowOutcome& row) {
        const std::vector<FailureReport> failures = macro.console.failures.TakeRowFailures(row.row);
        if (row.changed) {
            if (!parsed.quiet) {
                std::cout << (parsed.run.dryRun ? "would change: " : "changed: ") << row.path;
                if (!row.savedAs.empty())
                    std::cout << (parsed.run.dryRun ? ": would be saved as " : ": saved as ") << row.savedAs;
                std::cout << "\n";
            }
        } else if (row.alreadyPresent) {
            if (!parsed.quiet) {
                std::cout << "already present: " << row.path;
                if (!row.presentIn.empty()) std::cout << ": in " << row.presentIn;
                std::cout << "\n";
            }
        } else if (row.firstRow != 0) {
            // Worded as the other lines: what became of it, the workbook, then why.
            if (!parsed.quiet)
                std::cout << kListedTwicePrefix << row.path << ": "
                          << row.reason.substr(std::string(kListedTwicePrefix).size()) << "\n";
        } else {
            std::cout << "not changed: " << row.path << ": " << OneLine(row.reason) << "\n";
        }
        std::cout.flush();  // a watcher of the output sees each workbook as it is done
        // The line above names a failed workbook's first failure; a failure of a row
        // that still succeeded has no line of its own and is always told.
        if (parsed.verbose || row.changed || row.alreadyPresent)
            for (const FailureReport& failure : failures) macro.console.failures.Print(failure);
    });
    // A workbook that already holds the macro is done: a run over finished workbooks succeeds.
    bool everyWorkbookDone = outcome.ran && outcome.notChanged == 0 && outcome.changed + outcome.alreadyPresent > 0;
    return everyWorkbookDone ? 0 : 1;
}

const CommandRegistration registration({
    kName,
    "MACROBOOK ENTRY WORKBOOK... [--yes] [--quiet] [--verbose] [--folder FOLDER [--extension EXT]] "
    "[--skip-present | --replace] [--dry-run] [--macro-enabled-copy]",
    "Add macro ENTRY of MACROBOOK to every workbook as a new module and save it, one line per workbook.",
    [](CLI::App& arguments) -> std::function<int()> {
        auto parsed = std::make_shared<ApplyArguments>();
        Declare(arguments, *parsed);
        return [parsed] { return RunApply(*parsed); };
    },
});

}  // namespace

}  // namespace tolvarin::cli
