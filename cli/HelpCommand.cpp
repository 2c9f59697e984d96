// tolvarin-cli help: the usage of one command, or the list of commands.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "cli/Command.h"

namespace tolvarin::cli {

namespace {

// Registers "help". The lambda adds its one optional positional and returns the action run after
// parsing.
const CommandRegistration registration({
    "help",
    "[COMMAND]",
    "Print the usage of COMMAND, or without one the list of commands.",
    [](CLI::App& arguments) -> std::function<int()> {
        // The string sits behind a shared pointer so that what the option writes into outlives
        // this setup lambda; the returned action keeps a copy of the pointer.
        auto command = std::make_shared<std::string>();
        arguments.add_option("COMMAND", *command, "the command whose usage is printed");
        return [&arguments, command] {
            const CLI::App& root = *arguments.get_parent();
            // An empty COMMAND means none was given, so the root's own help is printed.
            if (command->empty()) {
                std::cout << root.get_formatter()->make_help(&root, "", CLI::AppFormatMode::Normal);
                return 0;
            }
            // Compares COMMAND by exact name with each of the root's subcommands. Anything else is
            // reported through UsageError rather than printed as help.
            for (const CLI::App* known : root.get_subcommands({}))
                if (known->get_name() == *command) {
                    std::cout << root.get_formatter()->make_help(known, "", CLI::AppFormatMode::Normal);
                    return 0;
                }
            return UsageError("", "unknown command '" + *command + "'");
        };
    },
});

}  // namespace

}  // namespace tolvarin::cli
