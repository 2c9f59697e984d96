#pragma once
// The two containers a workbook comes in. OpenWorkbookFile picks one by the file's
// content; each reads its container from bytes and writes its changes back.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/excelfile/WorkbookFile.h"
#include "platform/excelfile/cfb/FileBytes.h"

namespace tolvarin::excelfile {

// .xls, .xlt, .xla: a compound file with a BIFF8 Workbook stream, read from the
// file as the reader needs it.
std::unique_ptr<WorkbookFile> OpenCompoundWorkbook(const std::string& path, const cfb::FileBytes& file);
// The same from the whole file, read once: a save then copies what it keeps from
// these bytes instead of reading the file again.
std::unique_ptr<WorkbookFile> OpenCompoundWorkbook(const std::string& path, std::vector<std::uint8_t> whole);
// .xlsx, .xlsm, .xltx, .xltm, .xlam, .xlsb: a ZIP package.
std::unique_ptr<WorkbookFile> OpenPackageWorkbook(const std::string& path, std::vector<std::uint8_t> bytes);

}  // namespace tolvarin::excelfile
