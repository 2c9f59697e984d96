#pragma once
// Where the program's data files (pointers, skin, samples, sample macro workbook) are read from.
#include <string>

namespace tolvarin::shell {

// The folder of the running program's own file, as UTF-8; the current folder when
// the system cannot tell.
std::string ExecutableFolder();

// The executable's own folder when the data sits beside it, as in the build tree;
// else the installed data folder, share/tolvarin beside the executable's bin folder,
// when that exists; else the executable's folder, which then simply lacks the data.
// The result has no trailing separator.
std::string ProgramDataFolder(const std::string& executableFolder);

}  // namespace tolvarin::shell
