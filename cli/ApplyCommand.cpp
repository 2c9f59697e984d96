// tolvarin-cli apply: the batch run of "&Start Tolvarin" over the workbooks given.
#include <iostream>

#include "batch/BatchRun.h"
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

// Returns an error message, or "" when the arguments make sense.
std::string Parse(const std::vector<std::string>& args, ApplyArguments& parsed) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--yes") {
            parsed.yes = true;
        } else if (arg == "--quiet") {
            parsed.quiet = true;
        } else if (arg == "--verbose") {
            parsed.verbose = true;
        } else if (arg == "--skip-present") {
            parsed.run.skipPresent = true;
        } else if (arg == "--replace") {
            parsed.run.replace = true;
        } else if (arg == "--dry-run") {
            parsed.run.dryRun = true;
        } else if (arg == "--macro-enabled-copy") {
            parsed.run.macroEnabledCopy = true;
        } else if (arg == "--folder" || arg == "--extension") {
            if (i + 1 >= args.size()) return arg + " needs a value";
            (arg == "--folder" ? parsed.folder : parsed.extension) = args[++i];
        } else if (arg == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + arg;
        } else {
            positional.push_back(arg);
        }
    }
    if (parsed.extension && !parsed.folder) return "--extension goes with --folder";
    // --replace leaves a workbook holding the same text alone already; together the
    // two would read as if one of them changed what the other does.
    if (parsed.run.skipPresent && parsed.run.replace) return "--replace already skips workbooks that hold the same text; give one of --skip-present and --replace";
    if (positional.size() < 2) return "apply takes MACROBOOK ENTRY WORKBOOK...";
    parsed.macroBook = positional[0];
    parsed.entry = positional[1];
    parsed.workbooks.assign(positional.begin() + 2, positional.end());
    if (parsed.workbooks.empty() && !parsed.folder) return "apply needs a WORKBOOK or --folder";
    return {};
}

int RunApply(const std::vector<std::string>& args) {
    ApplyArguments parsed;
    if (std::string problem = Parse(args, parsed); !problem.empty()) return UsageError(problem);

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
        if (!index) return UsageError("no macro entry '" + parsed.entry + "' in " + parsed.macroBook);
        macro.console.combo.SetListIndex(*index);
    }

    for (const auto& workbook : parsed.workbooks) macro.console.list.Add(workbook);
    if (parsed.folder)
        AddFolderFiles(macro.form(), *parsed.folder, "*." + parsed.extension.value_or("xls"),
                       "in Pellquist2021/08/31.Form1.PushButton6_Click ");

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

const CommandRegistration registration(
    {"apply",
     "MACROBOOK ENTRY WORKBOOK... [--yes] [--quiet] [--verbose] [--folder FOLDER [--extension EXT]] "
     "[--skip-present | --replace] [--dry-run] [--macro-enabled-copy]",
     "add macro ENTRY of MACROBOOK to every workbook as a new module and save it; one line per workbook on "
     "stdout, \"changed: PATH\", \"already present: PATH\" or \"not changed: PATH: WHY\" (--quiet: only the "
     "last), and \"[i/n] PATH\" on stderr while a terminal watches. --verbose: each failure also on stderr as "
     "\"PATH: WHY (WHERE at line N)\", naming the step of the run that failed. --skip-present: a workbook "
     "whose standard modules hold the procedure (same name and kind) with the same text, line by line without "
     "trailing blanks, is already present and not saved; copies that #If False or #If 0 leave out do not count. "
     "--replace: the same, and where such a procedure has another text, its lines from declaration (or the #If "
     "of a block around it) through End are replaced in its own module, unless it is of another kind (a Function "
     "for the macro's Sub) or #If and #End If would not pair up afterwards: then that workbook is not changed; "
     "where none is, a new module is added. --dry-run: every check up to the save and nothing written; \"would change: PATH\" "
     "instead of \"changed: PATH\". --macro-enabled-copy: a workbook whose format cannot hold macros (.xlsx, "
     ".xltx) is not refused but saved as a macro-enabled copy beside it (NAME.xlsm, NAME.xltm), "
     "\"changed: PATH: saved as COPY\"; the original is left as it is and an existing COPY is never "
     "overwritten, but with --skip-present or --replace a COPY that holds the macro (the same rule) is "
     "\"already present: PATH: in COPY\". Without --yes nothing is changed while a spreadsheet program runs or a "
     "workbook is held open. Exit status 0 when every workbook changed or already held the macro, 1 when "
     "some did not",
     RunApply});

}  // namespace

}  // namespace tolvarin::cli
