#pragma once
// The program's arguments as UTF-8 text, as every path inside the program is.
#include <string>
#include <vector>

namespace tolvarin::cli {

// argv as given on POSIX; on Windows the UTF-16 command line, so that names in
// any script arrive whole (the narrow argv holds only the ANSI code page), with
// the console set to show UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace tolvarin::cli
