// tolvarin-cli add-module: one macro file added as a new standard module to many workbooks.
#include <iconv.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>

#include "cli/Command.h"
#include "platform/excelfile/ExcelFileEngine.h"

namespace tolvarin::cli {

namespace {

bool IsUtf8(const std::string& text) {
    iconv_t probe = iconv_open("UTF-8", "UTF-8");
    if (probe == reinterpret_cast<iconv_t>(-1)) return true;
    std::string copy = text;
    char* in = copy.data();
    std::size_t inLeft = copy.size();
    std::string out(copy.size() + 4, '\0');
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const bool valid = iconv(probe, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(probe);
    return valid;
}

// Modules exported from Excel's editor are in the Windows code page, not UTF-8.
std::string FromWindows1252(const std::string& text) {
    iconv_t convert = iconv_open("UTF-8", "WINDOWS-1252");
    if (convert == reinterpret_cast<iconv_t>(-1)) return text;
    std::string copy = text;
    char* in = copy.data();
    std::size_t inLeft = copy.size();
    std::string out(copy.size() * 3 + 4, '\0');
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(convert, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(convert);
    if (done == static_cast<std::size_t>(-1)) return text;
    out.resize(out.size() - outLeft);
    return out;
}

bool IsAttributeLine(const std::string& line) {
    static const std::string word = "attribute ";
    if (line.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return line.find('=') != std::string::npos;
}

}  // namespace

// The module text of a source file: UTF-8 (or Windows-1252), lines joined with
// CR LF, without the Attribute lines an export carries (the editor never shows
// them) and without a final line break.
std::string ModuleTextFromSource(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    if (!IsUtf8(text)) text = FromWindows1252(text);
    std::string result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!IsAttributeLine(line)) result += line + "\r\n";
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    if (result.size() >= 2) result.resize(result.size() - 2);
    return result;
}

namespace {

int RunAddModule(const std::vector<std::string>& args) {
    std::string source;
    std::vector<std::string> workbooks;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--source" && i + 1 < args.size() && source.empty()) {
            source = args[++i];
        } else if (args[i].rfind("--source=", 0) == 0 && source.empty()) {
            source = args[i].substr(9);
        } else {
            workbooks.push_back(args[i]);
        }
    }
    if (source.empty() || workbooks.empty()) return UsageError("add-module takes --source FILE.bas WORKBOOK...");
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << "tolvarin-cli: cannot read the source file " << source << "\n";
        return 1;
    }
    const std::string text = ModuleTextFromSource({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});

    int status = 0;
    for (const auto& path : workbooks) {
        auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
        try {
            auto book = excel->Workbooks()->Open(path);
            auto component = book->VBProject()->VBComponents()->Add(excelfile::vbext_ct_StdModule);
            component->CodeModule()->AddFromString(text);
            book->Save();
            std::string line = path + ": saved, new module " + component->Name();
            for (const auto& note : book->SaveNotes()) line += ". " + note;
            std::cout << line << "\n";
        } catch (const std::exception& failure) {
            std::cout.flush();
            std::cerr << path << ": not saved: " << failure.what() << "\n";
            status = 1;
        }
        excel->Quit();
    }
    return status;
}

const CommandRegistration registration({
    "add-module",
    "--source FILE.bas WORKBOOK...",
    "Add the text of FILE (plain text, or a module exported from Excel's editor) as a new standard module "
    "to each workbook and save it; one line per workbook, \"PATH: saved, new module NAME\" or "
    "\"PATH: not saved: WHY\" (on stderr). Exit status 0 when every workbook was saved, 1 otherwise.",
    RunAddModule,
});

}  // namespace

}  // namespace tolvarin::cli
