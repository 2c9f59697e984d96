// tolvarin-cli: the system without windows.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/HelpFormatter.h"
#include "cli/ProgramArguments.h"

namespace tolvarin::cli {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

CommandRegistration::CommandRegistration(Command command) { Commands().push_back(std::move(command)); }

int UsageError(const std::string& command, const std::string& message) {
    std::cerr << "tolvarin-cli: " << message
              << (command.empty() ? "; see tolvarin-cli --help" : "; see tolvarin-cli help " + command) << "\n";
    return 2;
}

int ArgumentsError(const std::string& command) {
    // The arguments it takes; its options are for its help to tell.
    for (const Command& known : Commands())
        if (known.name == command)
            return UsageError(command, command + " takes " + known.usage.substr(0, known.usage.find(" [--")));
    return UsageError(command, "unknown command '" + command + "'");
}

// A command whose output did not all arrive (a full device, a closed pipe) has
// failed whatever it did, as a script reading that output cannot know the rest.
static int CheckedOutput(int status) {
    std::cout.flush();
    std::cerr.flush();
    const bool lost = !std::cout.good() || !std::cerr.good() || std::fflush(stdout) != 0 || std::ferror(stdout) ||
                      std::ferror(stderr);
    return lost && status == 0 ? 1 : status;
}

static bool LooksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// One line naming what was wrong with the arguments. An unknown option is named
// first whatever else is wrong, as it is the likeliest cause of the rest.
static int ParseFailure(const CLI::App& root, const CLI::ParseError& error) {
    const std::vector<CLI::App*> chosen = root.get_subcommands();
    const std::string command = chosen.empty() ? "" : chosen.front()->get_name();
    const std::vector<std::string> unused = root.remaining(true);
    for (const std::string& arg : unused)
        if (LooksLikeOption(arg) && arg != "--") return UsageError(command, "unknown option " + arg);
    if (command.empty()) {
        if (!unused.empty()) return UsageError("", "unknown command '" + unused.front() + "'");
        return UsageError("", error.what());
    }
    // CLI11 tells an option without its value as "NAME: 1 required TYPE missing".
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && what.find(':') != std::string::npos)
        return UsageError(command, what.substr(0, what.find(':')) + " needs a value");
    if (dynamic_cast<const CLI::ExtrasError*>(&error) || dynamic_cast<const CLI::RequiredError*>(&error))
        return ArgumentsError(command);
    return UsageError(command, what);
}

static int Run(int argc, char** argv) {
    CLI::App root("add one VBA macro to many Excel workbooks", "tolvarin-cli");
    root.formatter(std::make_shared<HelpFormatter>());
    root.require_subcommand(0, 1);
    // A path may begin with "/" on Windows too; only "-" begins an option.
    root.allow_windows_style_options(false);
    // Set before the commands are added, which take it over.
    root.set_help_flag("-h,--help", "print this usage");
    bool version = false;
    root.add_flag("--version", version, "print the version");
    std::vector<std::pair<CLI::App*, std::function<int()>>> runs;
    // In name order: the order the commands registered in is the linker's, which
    // differs between systems (MinGW runs static constructors last first).
    std::sort(Commands().begin(), Commands().end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const Command& command : Commands()) {
        CLI::App* arguments = root.add_subcommand(command.name, command.summary);
        runs.emplace_back(arguments, command.declare(*arguments));
    }
    try {
        // CLI11 takes the arguments last first, the program's name left out.
        std::vector<std::string> arguments = ProgramArguments(argc, argv);
        std::reverse(arguments.begin(), arguments.end());
        if (!arguments.empty()) arguments.pop_back();
        root.parse(arguments);
    } catch (const CLI::CallForHelp&) {
        std::cout << root.help();
        return 0;
    } catch (const CLI::ParseError& error) {
        return ParseFailure(root, error);
    }
    if (version) {
        std::cout << "tolvarin-cli " << TOLVARIN_VERSION << "\n";
        return 0;
    }
    for (const auto& [arguments, run] : runs)
        if (arguments->parsed()) return run();
    return UsageError("", "no command given");
}

}  // namespace tolvarin::cli

int main(int argc, char** argv) { return tolvarin::cli::CheckedOutput(tolvarin::cli::Run(argc, argv)); }
