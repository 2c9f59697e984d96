/*
 * Scans a /proc-style tree for one user's spreadsheet processes. An entry counts when its name is
 * all digits, the user owns it, and either its comm or its first argument's base name is
 * soffice.bin or excel.exe in any case. Entries whose options mark a headless run are left out.
 * The Own functions scan /proc for the real user id.
 */
#include "platform/shell/SpreadsheetPrograms.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/excelfile/text/Ascii.h"

namespace tolvarin::shell {

namespace {

std::string BaseName(const std::string& path) {
    // Cuts at the last slash or backslash, so Wine's C:\Office\EXCEL.EXE gives EXCEL.EXE; a name
    // with neither comes back whole.
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsSpreadsheetProgram(const std::string& name) {
    const std::string lower = excelfile::text::AsciiLower(BaseName(name));
    return lower == "soffice.bin" || lower == "excel.exe";
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The arguments of a process, split at the NULs /proc puts between them.
std::vector<std::string> Arguments(const std::string& cmdline) {
    std::vector<std::string> arguments;
    std::size_t from = 0;
    while (from < cmdline.size()) {
        // Without a final NUL, find gives npos and min clamps it to the size, so the last argument
        // is still taken; "a", NUL, "b", NUL gives a and b.
        const std::size_t end = std::min(cmdline.find('\0', from), cmdline.size());
        arguments.push_back(cmdline.substr(from, end - from));
        from = end + 1;
    }
    return arguments;
}

// LibreOffice run without a window, as a converter or a service: one or two
// leading dashes, as LibreOffice takes either.
bool IsHeadless(const std::vector<std::string>& arguments) {
    // Starts at 1 so the program's own path is never read as an option.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        // Dropping one dash makes --headless and -headless compare alike.
        if (option.rfind("--", 0) == 0) option.erase(0, 1);
        if (option == "-headless" || option == "-convert-to" || option.rfind("-convert-to=", 0) == 0 ||
            option == "-invisible")
            return true;
    }
    return false;
}

}  // namespace

bool IsOwnSpreadsheetProgramRunning() { return IsSpreadsheetProgramRunningIn("/proc", getuid()); }

std::vector<SpreadsheetProcess> OwnSpreadsheetProgramsRunning() { return SpreadsheetProgramsRunningIn("/proc", getuid()); }

std::vector<SpreadsheetProcess> SpreadsheetProgramsRunningIn(const std::string& procRoot, uid_t user) {
    std::vector<SpreadsheetProcess> found;
    try {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(procRoot, error)) {
            const std::string pid = entry.path().filename().string();
            // Only all-digit names are processes; entries such as self are skipped.
            if (pid.empty() || pid.size() > 18 || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
            struct stat owner {};
            // Ownership is the owner of the process's /proc folder; a process that has ended
            // meanwhile fails stat and is skipped.
            if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != user) continue;
            std::string comm = ReadFile(entry.path() / "comm");
            while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
            const std::vector<std::string> arguments = Arguments(ReadFile(entry.path() / "cmdline"));
            // Wine shows the Windows program's path as the process's first argument.
            std::string program;
            if (IsSpreadsheetProgram(comm)) program = comm;
            else if (!arguments.empty() && IsSpreadsheetProgram(arguments.front())) program = BaseName(arguments.front());
            if (program.empty() || IsHeadless(arguments)) continue;
            found.push_back({program, std::stol(pid)});
        }
    } catch (...) {
    }
    // A throw anywhere in the loop, from iteration or stol, ends the scan with what was found
    // before it.
    return found;
}

bool IsSpreadsheetProgramRunningIn(const std::string& procRoot, uid_t user) {
    return !SpreadsheetProgramsRunningIn(procRoot, user).empty();
}

}  // namespace tolvarin::shell
