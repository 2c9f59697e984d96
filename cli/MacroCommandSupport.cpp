/*
 * Supplies what the macro commands share. A shell prints addresses and folders to stderr instead
 * of opening them, and a console has that shell wired into its form. Entries of the loaded macro
 * combo can be looked up by index or by name. LoadMacroBook fills the combo that FindMacroEntry
 * then searches.
 */
#include "cli/MacroCommandSupport.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "excel/MacroCatalogue.h"
#include "platform/shell/SpreadsheetPrograms.h"

namespace tolvarin::cli {

void ConsoleShell::OpenAddress(const std::string& url) { std::cerr << "Open: " << url << "\n"; }

bool ConsoleShell::OpenFolder(const std::string& path) {
    std::cerr << "Open folder: " << path << "\n";
    return true;
}

bool ConsoleShell::IsSpreadsheetProgramRunning() { return shell::IsOwnSpreadsheetProgramRunning(); }

std::vector<shell::SpreadsheetProcess> ConsoleShell::SpreadsheetProgramsRunning() {
    return shell::OwnSpreadsheetProgramsRunning();
}

MacroConsole::MacroConsole() {
    // Points the form at this console's shell, so anything the catalogue would open is only
    // printed.
    console.form.Shell = &shell;
}

bool MacroConsole::LoadMacroBook(const std::string& path) {
    console.text.SetText(path);
    return LoadMacroToCombo(console.form);
}

std::optional<int> FindMacroEntry(const ui::ComboBox& combo, const std::string& entry) {
    // All digits and fewer than ten of them is read as an index, which keeps stoi from
    // overflowing. An index past the list is no match rather than a name lookup; for example, "3"
    // on a two-entry list gives nothing.
    if (!entry.empty() && entry.size() < 10 &&
        std::all_of(entry.begin(), entry.end(), [](unsigned char c) { return std::isdigit(c); })) {
        int index = std::stoi(entry);
        if (index < combo.ListCount()) return index;
        return std::nullopt;
    }
    // Otherwise the first entry whose text equals ENTRY exactly.
    for (int index = 0; index < combo.ListCount(); ++index)
        if (combo.List(index) == entry) return index;
    return std::nullopt;
}

}  // namespace tolvarin::cli
