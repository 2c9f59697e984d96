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

}  // namespace

bool IsOwnSpreadsheetProgramRunning() { return IsSpreadsheetProgramRunningIn("/proc", getuid()); }

bool IsSpreadsheetProgramRunningIn(const std::string& procRoot, uid_t user) {
    try {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(procRoot, error)) {
            const std::string pid = entry.path().filename().string();
            if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
            struct stat owner {};
            if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != user) continue;
            std::string comm = ReadFile(entry.path() / "comm");
            while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
            if (IsSpreadsheetProgram(comm)) return true;
            // Wine shows the Windows program's path as the process's first argument.
            const std::string cmdline = ReadFile(entry.path() / "cmdline");
            if (IsSpreadsheetProgram(cmdline.substr(0, cmdline.find('\0')))) return true;
        }
    } catch (...) {
    }
    return false;
}

}  // namespace tolvarin::shell
