// tolvarin-cli: the system without windows.
#include <cstdio>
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

// A command whose output did not all arrive (a full device, a closed pipe) has
// failed whatever it did, as a script reading that output cannot know the rest.
static int CheckedOutput(int status) {
    std::cout.flush();
    std::cerr.flush();
    const bool lost = !std::cout.good() || !std::cerr.good() || std::fflush(stdout) != 0 || std::ferror(stdout) ||
                      std::ferror(stderr);
    return lost && status == 0 ? 1 : status;
}

static int Run(const std::vector<std::string>& args) {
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

}  // namespace tolvarin::cli

int main(int argc, char** argv) {
    using namespace tolvarin::cli;
    return CheckedOutput(Run({argv + 1, argv + argc}));
}
