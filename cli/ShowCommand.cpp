// tolvarin-cli show: the stored text of one macro, as "View Code" shows it.
#include <iostream>

#include "cli/Command.h"
#include "cli/MacroCommandSupport.h"
#include "excel/MacroSourcePanel.h"

namespace tolvarin::cli {

namespace {

int RunShow(const std::vector<std::string>& args) {
    if (args.size() != 2) return UsageError("show takes MACROBOOK ENTRY");
    MacroConsole macro;
    macro.LoadMacroBook(args[0]);
    if (macro.console.combo.ListCount() == 0) {
        std::cerr << "tolvarin-cli: no macros in " << args[0] << "\n";
        return 1;
    }
    auto index = FindMacroEntry(macro.console.combo, args[1]);
    if (!index) return UsageError("no macro entry '" + args[1] + "' in " + args[0]);
    macro.console.combo.SetListIndex(*index);
    PushButton2_Click(macro.form());
    return macro.console.failures.count == 0 ? 0 : 1;
}

const CommandRegistration registration({"show", "MACROBOOK ENTRY",
                                        "the text of one macro; ENTRY is a 0-based index or a name (its first entry)",
                                        RunShow});

}  // namespace

}  // namespace tolvarin::cli
