#include "cli/ConsoleContext.h"

#include <unistd.h>

#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/shell/ProgramFolder.h"

namespace tolvarin::cli {

namespace {

// Error reports use CR line breaks; a console wants LF.
std::string ConsoleLineBreaks(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR LF pair becomes one LF and a lone CR becomes LF, so "a\r\nb\rc" gives "a\nb\nc".
        if (text[i] == '\r') {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

}  // namespace

std::string OneLine(const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR of a CR LF pair is skipped so the pair yields a single blank: "a\r\nb" gives "a
        // b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    }
    return line;
}

int ConsolePrompts::MsgBox(const std::string& text, int style, const std::string& title) {
    const std::string shown = ConsoleLineBreaks(text);
    // Warnings are not output: a list printed below one stays a list.
    if ((style & 0x70) == ui::vbExclamation) {
        std::cerr << shown << "\n";
        return ui::vbOK;
    }
    if ((style & 0xF) == ui::vbYesNo) {
        // The scripted answer is echoed after the question, so a log shows what was chosen.
        std::cerr << shown << "\n" << (questionAnswer == ui::vbYes ? "Yes" : "No") << "\n";
        return questionAnswer;
    }
    std::cout << shown << "\n";
    return ui::vbOK;
}

void ConsolePrompts::ReportBox(const std::string& text, const std::string& title) {
    std::cerr << title << ": " << ConsoleLineBreaks(text) << "\n";
}

std::string ConsolePrompts::InputBox(const std::string&, const std::string&, const std::string& defaultText) {
    return defaultText;
}

ui::ReportChoice ConsoleFailures::Report(const FailureReport& failure) {
    ++count;
    // A failure with row 0 or less, outside a run, is printed even while holding.
    if (holdRowFailures && failure.row > 0)
        held_[failure.row].push_back(failure);
    else
        Print(failure);
    return {};
}

std::vector<FailureReport> ConsoleFailures::TakeRowFailures(long long row) {
    auto found = held_.find(row);
    if (found == held_.end()) return {};
    // The row's entry is moved out and erased, so its failures are told only once.
    std::vector<FailureReport> failures = std::move(found->second);
    held_.erase(found);
    return failures;
}

void ConsoleFailures::Print(const FailureReport& failure) const {
    std::cout.flush();  // the lines of both streams stay in order on a shared terminal
    if (failure.row > 0) std::cerr << failure.path << ": ";
    std::cerr << OneLine(failure.description);
    if (showLocation) std::cerr << " (" << failure.location << "at line " << failure.statement << ")";
    std::cerr << "\n";
}

ConsoleProgress::ConsoleProgress() : toTerminal_(isatty(STDERR_FILENO) != 0) {}

void ConsoleProgress::ShowRow(long long row, long long rows, const std::string& path) {
    // Whether stderr is a terminal is decided once, in the constructor.
    if (quiet || !toTerminal_) return;
    std::cerr << "[" << row << "/" << rows << "] " << path << "\n";
}

std::string MemorySettings::Get(const std::string& key, const std::string& defaultText) {
    auto it = values_.find(key);
    return it == values_.end() ? defaultText : it->second;
}

ConsoleContext::ConsoleContext() {
    try {
        // When the factory throws, form.Excel is left null rather than the command failing here.
        excel = excelfile::MakeExcelFileFactory();
    } catch (...) {
        excel = nullptr;
    }
    form.ListView1 = &list;
    form.Combo1 = &combo;
    form.Text1 = &text;
    form.Pointer = &pointer;
    form.Prompts = &prompts;
    form.Failures = &failures;
    form.Progress = &progress;
    form.Settings = &settings;
    form.Excel = excel.get();
    form.ProgramFolder = shell::ProgramDataFolder(shell::ExecutableFolder());
    form.Random = [] { return 0.5; };
    // Ending the program exits the process with status 1.
    form.EndProgram = [] { std::exit(1); };
    form.ShowMacroCode = [](const std::string& code) { std::cout << code << "\n"; };
    form.ShowMacroAccessHelp = [] {};
}

}  // namespace tolvarin::cli
