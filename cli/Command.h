#pragma once
// The commands of tolvarin-cli. Each command file registers itself with a static
// CommandRegistration, so adding a command touches no other file.
#include <functional>
#include <string>
#include <vector>

namespace tolvarin::cli {

struct Command {
    std::string name;
    std::string usage;    // the arguments, as shown after the name
    std::string summary;  // one line
    // Returns the exit status: 0 success, 1 a failure, 2 a usage error.
    std::function<int(const std::vector<std::string>& args)> run;
};

std::vector<Command>& Commands();

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

// Prints the usage to stderr and returns 2.
int UsageError(const std::string& message);

}  // namespace tolvarin::cli
