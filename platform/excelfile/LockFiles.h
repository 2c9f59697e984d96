#pragma once
// Spreadsheet programs mark a workbook they hold open with a lock file beside it:
// Excel's owner file "~$name", LibreOffice's ".~lock.name#".
#include <optional>
#include <string>
#include <vector>

namespace tolvarin::excelfile {

// The full path of a lock file beside the workbook, if there is one.
std::optional<std::string> FindLockFile(const std::string& workbookPath);

// FindLockFile for each of many workbooks, in their order. A folder that holds many
// of them may be read once instead of asked twice for each.
std::vector<std::optional<std::string>> FindLockFiles(const std::vector<std::string>& workbookPaths);

}  // namespace tolvarin::excelfile
