// tolvarin-cli: the system without windows.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace tolvarin::cli {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

CommandRegistration::CommandRegistration(Command command) { Commands().push_back(std::move(command)); }

static void PrintUsage(std::ostream& out) {
    out << "Usage: tolvarin-cli COMMAND [ARGUMENTS]\n"
           "       tolvarin-cli --help | --version\n\nCommands:\n";
    for (const auto& command : Commands())
        out << "  " << command.name << " " << command.usage << "\n      " << command.summary << "\n";
}

int UsageError(const std::string& message) {
    std::cerr << "tolvarin-cli: " << message << "\n\n";
    PrintUsage(std::cerr);
    return 2;
}

}  // namespace tolvarin::cli

int main(int argc, char** argv) {
    using namespace tolvarin::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return UsageError("no command given");
    if (args[0] == "--help" || args[0] == "-h") {
        PrintUsage(std::cout);
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << "tolvarin-cli " << TOLVARIN_VERSION << "\n";
        return 0;
    }
    for (const auto& command : Commands()) {
        if (command.name == args[0]) return command.run({args.begin() + 1, args.end()});
    }
    return UsageError("unknown command '" + args[0] + "'");
}
