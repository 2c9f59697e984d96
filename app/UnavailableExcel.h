#pragma once
// The Excel stand-in the program starts with, or, when the engine cannot be made,
// one whose every start fails with the reason, so the start-up check can say so.
#include <functional>
#include <memory>

#include "platform/excelfile/ExcelContract.h"

namespace tolvarin {

std::shared_ptr<excelfile::ExcelFactory> MakeExcelFactoryOrUnavailable(
    const std::function<std::shared_ptr<excelfile::ExcelFactory>()>& make);

}  // namespace tolvarin
