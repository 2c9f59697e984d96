// tolvarin-cli list: the macro list of a macro workbook, in catalogue order.
#include <iostream>

#include "cli/Command.h"
#include "cli/MacroCommandSupport.h"

namespace tolvarin::cli {

namespace {

int RunList(const std::vector<std::string>& args) {
    if (args.size() != 1) return UsageError("list takes one MACROBOOK");
    MacroConsole macro;
    const bool read = macro.LoadMacroBook(args[0]);
    const ui::ComboBox& combo = macro.console.combo;
    for (int index = 0; index < combo.ListCount(); ++index) std::cout << combo.List(index) << "\n";
    // An empty list is an answer only when the workbook could be read.
    return read && macro.console.failures.count == 0 ? 0 : 1;
}

const CommandRegistration registration({"list", "MACROBOOK",
                                        "the macros of the workbook's standard modules, one name per line",
                                        RunList});

}  // namespace

}  // namespace tolvarin::cli
