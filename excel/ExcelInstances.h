#pragma once
#include <memory>
#include <string>

#include "base/AppContext.h"

namespace tolvarin {

// Returns when an Excel instance can be created; otherwise tells the user and ends the program.
void CheckExcelInstalled(AppContext& form);

// A new instance with the workbook at path open in it; every failure goes to the caller.
std::shared_ptr<excelfile::Application> OpenWorkbookInNewExcel(AppContext& form, const std::string& path);
// The same with an instance of excel, without the window.
std::shared_ptr<excelfile::Application> OpenWorkbookInNewExcel(excelfile::ExcelFactory* excel, const std::string& path);

// True for .xlt, .xltx and .xltm paths, in any case; fails for paths shorter than three characters.
bool IsTemplatePath(const std::string& path);

}  // namespace tolvarin
