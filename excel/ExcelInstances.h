#pragma once
#include <memory>
#include <string>

#include "app/AppContext.h"

namespace tolvarin {

// Returns when an Excel instance can be created; otherwise tells the user and ends the program.
void CheckExcelInstalled(AppContext& form);

std::shared_ptr<excelfile::Application> OpenWorkbookInNewExcel(AppContext& form, const std::string& path);

}  // namespace tolvarin
