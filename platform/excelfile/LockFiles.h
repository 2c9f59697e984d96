#pragma once
// Spreadsheet programs mark a workbook they hold open with a lock file beside it:
// Excel's owner file "~$name", LibreOffice's ".~lock.name#".
#include <optional>
#include <string>

namespace tolvarin::excelfile {

// The full path of a lock file beside the workbook, if there is one.
std::optional<std::string> FindLockFile(const std::string& workbookPath);

}  // namespace tolvarin::excelfile
