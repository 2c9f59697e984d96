#pragma once
// Opening a workbook file: the one place that knows both kinds of workbook.
#include <memory>
#include <string>

#include "platform/excelfile/WorkbookFile.h"

namespace tolvarin::excelfile {

// Reads the file and holds it (locked) until it is closed; throws Failure naming it
// and saying what is wrong.
std::unique_ptr<WorkbookFile> OpenWorkbookFile(const std::string& path);

}  // namespace tolvarin::excelfile
