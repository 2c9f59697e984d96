#pragma once
// The Excel stand-in: workbook files opened and changed by our own engine.
#include <memory>

#include "platform/excelfile/ExcelContract.h"

namespace tolvarin::excelfile {

std::shared_ptr<ExcelFactory> MakeExcelFileFactory();

}  // namespace tolvarin::excelfile
