/*
 * Gives the program's arguments as UTF-8 strings, read from the wide command line rather than
 * argv, after switching console output to UTF-8.
 */
#include "cli/ProgramArguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/excelfile/text/WidePaths.h"

namespace tolvarin::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If the command line cannot be split, argv is used as it stands.
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(excelfile::text::Narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace tolvarin::cli
