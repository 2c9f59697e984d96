// tolvarin-cli modules: what the engine reads out of workbooks, for people and scripts.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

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
    "Print each workbook's components and their code, with a blank line between workbooks.",
    [](CLI::App& arguments) -> std::function<int()> {
        auto workbooks = std::make_shared<std::vector<std::string>>();
        arguments.add_option("WORKBOOK", *workbooks, "a workbook to read")->required();
        return [workbooks] { return RunModules(*workbooks); };
    },
});

}  // namespace

}  // namespace tolvarin::cli
