#include "platform/excelfile/ExcelFileEngine.h"

namespace tolvarin::excelfile {

std::shared_ptr<ExcelFactory> MakeExcelFileFactory() {
    throw Failure(errors::kCannotCreateObject, "The workbook engine is not built yet");
}

}  // namespace tolvarin::excelfile
