// tolvarin-cli show: the stored text of one macro, as "View Code" shows it.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "cli/Command.h"
#include "cli/MacroCommandSupport.h"
#include "excel/MacroSourcePanel.h"

namespace tolvarin::cli {

namespace {

struct ShowArguments {
    std::string macroBook, entry;
};

int RunShow(const ShowArguments& args) {
    MacroConsole macro;
    // Its result is not used here; what stops the command is an empty combo.
    macro.LoadMacroBook(args.macroBook);
    if (macro.console.combo.ListCount() == 0) {
        std::cerr << "tolvarin-cli: no macros in " << args.macroBook << "\n";
        return 1;
    }
    // ENTRY is tried as a 0-based index when it is all digits, otherwise as an exact name.
    auto index = FindMacroEntry(macro.console.combo, args.entry);
    // An entry that matches neither an index nor a name is reported as a usage error of show.
    if (!index) return UsageError("show", "no macro entry '" + args.entry + "' in " + args.macroBook);
    // The selection is set on the combo before the View Code handler runs on the form.
    macro.console.combo.SetListIndex(*index);
    PushButton2_Click(macro.form());
    // Exit 1 if the handler recorded any failure, even though it may have printed text.
    return macro.console.failures.count == 0 ? 0 : 1;
}

const CommandRegistration registration({
    "show",
    "MACROBOOK ENTRY",
    "Print the text of one macro of the workbook, as View Code shows it.",
    [](CLI::App& arguments) -> std::function<int()> {
        // Both positionals are required, so parsing fails before RunShow when either is missing.
        auto args = std::make_shared<ShowArguments>();
        arguments.add_option("MACROBOOK", args->macroBook, "the workbook holding the macro")->required();
        arguments
            .add_option("ENTRY", args->entry,
                        "the macro: its 0-based index in the list, or its name (the first entry of that name)")
            ->required();
        return [args] { return RunShow(*args); };
    },
});

}  // namespace

}  // namespace tolvarin::cli
