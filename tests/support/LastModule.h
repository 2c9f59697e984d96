#pragma once
// What the engine's own reader finds in a workbook a test has just written.
#include <string>

#include "platform/excelfile/ExcelFileEngine.h"

namespace tolvarin::testing {

// The code of the workbook's last component, as the editor shows it.
inline std::string LastModuleCode(const std::string& workbook) {
    auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
    auto components = excel->Workbooks()->Open(workbook)->VBProject()->VBComponents();
    auto code = components->Item(components->Count())->CodeModule();
    std::string text = code->Lines(1, code->CountOfLines());
    excel->Quit();
    return text;
}

}  // namespace tolvarin::testing
