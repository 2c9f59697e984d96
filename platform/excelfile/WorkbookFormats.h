#pragma once
// The two containers a workbook comes in. WorkbookFile::Open picks one by the
// file's content; each reads its container and writes its changes back.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/WorkbookFile.h"

namespace tolvarin::excelfile {

// .xls, .xlt, .xla: a compound file with a BIFF8 Workbook stream.
std::unique_ptr<WorkbookFile> OpenCompoundWorkbook(const std::string& path, std::vector<std::uint8_t> bytes);
// .xlsx, .xlsm, .xltx, .xltm, .xlam, .xlsb: a ZIP package.
std::unique_ptr<WorkbookFile> OpenPackageWorkbook(const std::string& path, std::vector<std::uint8_t> bytes);

// A failure of an inner layer, told with the file's name.
Failure AboutFile(const std::string& path, const Failure& failure);
Failure OpenFailure(const std::string& path, const std::string& what);

}  // namespace tolvarin::excelfile
