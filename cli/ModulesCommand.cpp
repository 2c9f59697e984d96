// tolvarin-cli modules: what the engine reads out of workbooks, for people and scripts.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Command.h"
#include "platform/excelfile/ExcelFileEngine.h"

namespace tolvarin::cli {

namespace {

// The listing, kept whole until the workbook has been read to its end (a workbook
// that fails part way prints nothing), in pieces of about a megabyte: one text
// that doubled as it grew would for a while be there twice.
class Listing {
public:
    Listing& operator<<(std::string_view text) {
        if (pieces_.empty() || pieces_.back().size() + text.size() > kPieceBytes) {
            pieces_.emplace_back();
            pieces_.back().reserve(std::max(kPieceBytes, text.size()));
        }
        pieces_.back().append(text);
        return *this;
    }
    void PrintTo(std::ostream& out) const {
        for (const std::string& piece : pieces_) out << piece;
    }

private:
    static constexpr std::size_t kPieceBytes = 1 << 20;
    std::vector<std::string> pieces_;
};

void PrintWorkbook(const std::string& path, std::ostream& out) {
    auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
    try {
        auto book = excel->Workbooks()->Open(path);
        auto components = book->VBProject()->VBComponents();
        Listing listing;
        listing << "workbook " << path << "\n";
        for (long i = 1; i <= components->Count(); ++i) {
            auto component = components->Item(i);
            auto code = component->CodeModule();
            listing << std::to_string(i) << "\t" << component->Name() << "\t" << std::to_string(component->Type()) << "\n";
            // Line by line, so that a module as large as a workbook holds is not in
            // memory once more as one text beside the listing.
            const long count = code->CountOfLines();
            for (long line = 1; line <= count; ++line) listing << "\t" << code->Lines(line, 1) << "\n";
        }
        listing.PrintTo(out);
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
