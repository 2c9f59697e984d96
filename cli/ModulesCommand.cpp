// tolvarin-cli modules: what the engine reads out of workbooks, for people and scripts.
#include <algorithm>
#include <iostream>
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
