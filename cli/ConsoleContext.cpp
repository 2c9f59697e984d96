#include "cli/ConsoleContext.h"

#include <filesystem>

#include "platform/excelfile/ExcelFileEngine.h"

namespace tolvarin::cli {

int ConsolePrompts::MsgBox(const std::string& text, int style, const std::string& title) {
    // Error reports use CR line breaks; a console wants LF.
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            shown += text[i];
        }
    }
    if (title == "Application Error") {
        std::cerr << title << ": " << shown << "\n";
        return ui::vbOK;
    }
    if ((style & 0xF) == ui::vbYesNo) {
        std::cerr << shown << "\n" << (questionAnswer == ui::vbYes ? "Yes" : "No") << "\n";
        return questionAnswer;
    }
    std::cout << shown << "\n";
    return ui::vbOK;
}

std::string ConsolePrompts::InputBox(const std::string&, const std::string&, const std::string& defaultText) {
    return defaultText;
}

std::string MemorySettings::Get(const std::string& key, const std::string& defaultText) {
    auto it = values_.find(key);
    return it == values_.end() ? defaultText : it->second;
}

std::string ExecutableFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path().string();
    return exe.parent_path().string();
}

ConsoleContext::ConsoleContext() {
    try {
        excel = excelfile::MakeExcelFileFactory();
    } catch (...) {
        excel = nullptr;
    }
    form.ListView1 = &list;
    form.Combo1 = &combo;
    form.Text1 = &text;
    form.Pointer = &pointer;
    form.Prompts = &prompts;
    form.Settings = &settings;
    form.Excel = excel.get();
    form.ProgramFolder = ExecutableFolder();
    form.Random = [] { return 0.5; };
    form.EndProgram = [] { std::exit(1); };
    form.ShowMacroCode = [](const std::string& code) { std::cout << code << "\n"; };
    form.ShowMacroAccessHelp = [] {};
}

}  // namespace tolvarin::cli
