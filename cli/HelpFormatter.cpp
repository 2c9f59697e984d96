/*
 * Builds the help texts as two aligned columns. make_help gives the command list for the root app,
 * which has no parent, and a command's usage for any subcommand. The command names, usages and
 * summaries come from the registered Commands(). The argument and option lines are read from the
 * CLI::App's own options, with the positional ones first. A subcommand that has no registered
 * Command of its name gets an empty text.
 */
#include "cli/HelpFormatter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "cli/Command.h"

namespace tolvarin::cli {

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// Two columns, the second starting where the longest first one leaves room.
std::string Columns(const Lines& lines) {
    // Pads every left text to the longest plus two spaces. For example, "-h, --help" (10) and
    // "FOLDER" (6) give a width of 10, so every right column starts 2 + 10 + 2 = 14 characters in.
    std::size_t width = 0;
    for (const auto& [left, right] : lines) width = std::max(width, left.size());
    std::string text;
    for (const auto& [left, right] : lines)
        text += "  " + left + std::string(width - left.size() + 2, ' ') + right + "\n";
    return text;
}

// "--folder FOLDER", "-h, --help", "WORKBOOK...".
std::string Spelling(const CLI::Option& option) {
    // A positional shows its bare name, with "..." when it takes more than one value, as
    // WORKBOOK... for a vector option.
    if (option.get_positional())
        return option.get_name(true) + (option.get_items_expected_max() > 1 ? "..." : "");
    std::string names;
    for (const std::string& name : option.get_snames()) names += (names.empty() ? "-" : ", -") + name;
    for (const std::string& name : option.get_lnames()) names += (names.empty() ? "--" : ", --") + name;
    // Only options that take a value get their type name after them; flags stay bare.
    if (option.get_type_size() > 0) names += " " + option.get_type_name();
    return names;
}

std::string CommandList() {
    std::string text =
        "Usage: tolvarin-cli COMMAND [ARGUMENTS]\n"
        "       tolvarin-cli COMMAND --help | tolvarin-cli help COMMAND\n"
        "       tolvarin-cli --help | --version\n\nCommands:\n";
    Lines lines;
    for (const Command& command : Commands()) lines.emplace_back(command.name, command.summary);
    return text + Columns(lines);
}

std::string CommandUsage(const CLI::App& app) {
    // The usage string and summary live in the registered Command, not in the App, so the command
    // is found by matching names.
    for (const Command& command : Commands()) {
        if (command.name != app.get_name()) continue;
        std::string text =
            "Usage: tolvarin-cli " + command.name + " " + command.usage + "\n" + command.summary + "\n\n";
        // The arguments first, in their order, then the options.
        Lines lines;
        for (const CLI::Option* option : app.get_options())
            if (option->get_positional()) lines.emplace_back(Spelling(*option), option->get_description());
        for (const CLI::Option* option : app.get_options())
            if (!option->get_positional()) lines.emplace_back(Spelling(*option), option->get_description());
        return text + Columns(lines);
    }
    // No registered command of this name, so the help is empty.
    return {};
}

}  // namespace

std::string HelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
    return app->get_parent() == nullptr ? CommandList() : CommandUsage(*app);
}

}  // namespace tolvarin::cli
