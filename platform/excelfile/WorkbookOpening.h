#pragma once
// Opening a workbook file: the one place that knows both kinds of workbook.
#include <memory>
#include <string>

#include "platform/excelfile/OriginalFile.h"
#include "platform/excelfile/WorkbookFile.h"

namespace tolvarin::excelfile {

// Reads the file and holds it (locked) until it is closed; throws Failure naming it
// and saying what is wrong. A file opened for reading is never saved.
std::unique_ptr<WorkbookFile> OpenWorkbookFile(const std::string& path, FileAccess access = FileAccess::kForSaving);

}  // namespace tolvarin::excelfile
