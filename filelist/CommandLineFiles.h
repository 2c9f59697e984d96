#pragma once
// Workbooks named on the window program's command line, as a file manager's
// "Open With" hands them over.
#include <string>
#include <vector>

#include "base/AppContext.h"

namespace tolvarin {

// Appends each path as "Add Excel File(s)" appends a picked file: as given, with
// no check for duplicates or kinds, which the run makes. A relative path is made
// absolute against the current folder, since the list outlives that folder.
void AddCommandLineFiles(AppContext& form, const std::vector<std::string>& paths);

}  // namespace tolvarin
