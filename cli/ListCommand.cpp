// tolvarin-cli list: the macro list of a macro workbook, in catalogue order.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "cli/Command.h"
#include "cli/MacroCommandSupport.h"

namespace tolvarin::cli {

namespace {

int RunList(const std::string& macroBook) {
    MacroConsole macro;
    const bool read = macro.LoadMacroBook(macroBook);
    const ui::ComboBox& combo = macro.console.combo;
    for (int index = 0; index < combo.ListCount(); ++index) std::cout << combo.List(index) << "\n";
    // An empty list is an answer only when the workbook could be read.
    return read && macro.console.failures.count == 0 ? 0 : 1;
}

const CommandRegistration registration({
    "list",
    "MACROBOOK",
    "Print the macros of the workbook's standard modules, one name per line.",
    [](CLI::App& arguments) -> std::function<int()> {
        auto macroBook = std::make_shared<std::string>();
        arguments.add_option("MACROBOOK", *macroBook, "the workbook whose macros are listed")->required();
        return [macroBook] { return RunList(*macroBook); };
    },
});

}  // namespace

}  // namespace tolvarin::cli
