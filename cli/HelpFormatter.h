#pragma once
// The help texts of tolvarin-cli: the command list, and each command's usage with
// one line per argument and option.
#include <CLI/CLI.hpp>

namespace tolvarin::cli {

class HelpFormatter : public CLI::FormatterBase {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
};

}  // namespace tolvarin::cli
