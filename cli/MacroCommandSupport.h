#pragma once
// What the list, show and apply commands share: a console shell, the macro
// catalogue loaded from a path, and entry lookup.
#include <optional>
#include <string>

#include "cli/ConsoleContext.h"
#include "platform/shell/Shell.h"

namespace tolvarin::cli {

// Addresses and folders are printed (to stderr) instead of opened; the look at
// running spreadsheet programs is the desktop program's own.
class ConsoleShell : public shell::Shell {
public:
    void OpenAddress(const std::string& url) override;
    bool OpenFolder(const std::string& path) override;
    bool IsSpreadsheetProgramRunning() override;
    std::vector<shell::SpreadsheetProcess> SpreadsheetProgramsRunning() override;
};

// A console context with the shell in place.
struct MacroConsole {
    MacroConsole();
    ConsoleContext console;
    ConsoleShell shell;
    AppContext& form() { return console.form; }

    // Puts the path into Text1 and runs the macro catalogue. False when the
    // workbook's procedures could not be read; why has been printed.
    bool LoadMacroBook(const std::string& path);
};

// The combo index of ENTRY: a 0-based index, or a name (its first entry).
std::optional<int> FindMacroEntry(const ui::ComboBox& combo, const std::string& entry);

}  // namespace tolvarin::cli
