#include "excel/ExcelInstances.h"

namespace tolvarin {

void CheckExcelInstalled(AppContext&) {}

std::shared_ptr<excelfile::Application> OpenWorkbookInNewExcel(AppContext&, const std::string&) {
    throw Failure(errors::kCannotCreateObject, "Not available yet");
}

}  // namespace tolvarin
