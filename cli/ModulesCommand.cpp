// tolvarin-cli modules: what the engine reads out of workbooks, for people and scripts.
#include <iostream>

#include "cli/Command.h"
#include "platform/excelfile/ExcelFileEngine.h"

namespace tolvarin::cli {

namespace {

void PrintWorkbook(const std::string& path, std::ostream& out) {
    auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
    try {
        auto book = excel->Workbooks()->Open(path);
        auto components = book->VBProject()->VBComponents();
        std::string listing = "workbook " + path + "\n";
        for (long i = 1; i <= components->Count(); ++i) {
            auto component = components->Item(i);
            auto code = component->CodeModule();
            listing += std::to_string(i) + "\t" + component->Name() + "\t" + std::to_string(component->Type()) + "\n";
            const long count = code->CountOfLines();
            const std::string text = count > 0 ? code->Lines(1, count) : "";
            for (std::size_t start = 0; count > 0 && start <= text.size();) {
                std::size_t end = text.find("\r\n", start);
                if (end == std::string::npos) end = text.size();
                listing += "\t" + text.substr(start, end - start) + "\n";
                start = end + 2;
            }
        }
        out << listing;
    } catch (...) {
        excel->Quit();
        throw;
    }
    excel->Quit();
}

int RunModules(const std::vector<std::string>& args) {
    if (args.empty()) return UsageError("modules needs at least one WORKBOOK");
    int status = 0;
    bool first = true;
    for (const auto& path : args) {
        try {
            if (!first) std::cout << "\n";
            PrintWorkbook(path, std::cout);
            first = false;
        } catch (const std::exception& failure) {
            std::cout.flush();
            std::cerr << "tolvarin-cli: " << failure.what() << "\n";
            status = 1;
        }
    }
    return status;
}

const CommandRegistration registration({
    "modules",
    "WORKBOOK...",
    "Print each workbook's components: a line \"workbook PATH\", then for each component a line "
    "\"INDEX<tab>NAME<tab>TYPE\" (1 standard, 2 class, 3 form, 100 document) followed by its code as the "
    "editor shows it, one line each after a tab; a blank line between workbooks. Failures go to stderr "
    "and make the exit status 1.",
    RunModules,
});

}  // namespace

}  // namespace tolvarin::cli
