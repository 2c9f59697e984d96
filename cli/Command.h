#pragma once
// The commands of tolvarin-cli. Each command file registers itself with a static
// CommandRegistration, so adding a command touches no other file.
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tolvarin::cli {

struct Command {
    std::string name;
    std::string usage;    // the arguments, as shown after the name
    std::string summary;  // one sentence, shown in the command list and atop the command's help
    // Declares the command's arguments and options on its CLI11 subcommand and
    // returns what runs the command once they are parsed. The result is the exit
    // status: 0 success, 1 a failure, 2 a usage error.
    std::function<std::function<int()>(CLI::App& arguments)> declare;
};

std::vector<Command>& Commands();

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

// Prints "tolvarin-cli: MESSAGE" and where the command's usage is shown, on one
// line of stderr, and returns 2.
int UsageError(const std::string& command, const std::string& message);

// The usage error of arguments the command does not take: "COMMAND takes USAGE".
int ArgumentsError(const std::string& command);

}  // namespace tolvarin::cli
