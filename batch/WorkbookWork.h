#pragma once
// The work of one row of a run on its workbook, apart from the window: the
// workbook opened in a fresh instance (step 112), found (116), the macro
// transferred (120) and its save written, checked and handed to the group (122).
// Nothing here touches the form, so the work can go where the window is not.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/AppContext.h"
#include "base/ErrorReport.h"
#include "batch/MacroTransfer.h"
#include "batch/RowSaves.h"

namespace tolvarin {

// One row to work on.
struct RowJob {
    long long row = 0;  // 1-based
    std::string path;
    bool asCopy = false;  // a workbook whose format cannot hold macros is saved as a macro-enabled copy
    std::optional<MacroText> macro;  // none without a valid selection (reported at step 108 of the transfer)
};

// What the work leaves for the rest of its row.
struct RowWork {
    std::shared_ptr<excelfile::Application> application;  // quit at step 124
    std::shared_ptr<excelfile::Workbook> workbook;        // let go of with the row
    Transfer transfer;
    bool refusedForFormat = false;  // not saved only because its format has no place for macros
    std::string savedAs;            // the macro-enabled copy it is saved as
    std::string presentIn;          // the macro-enabled copy found holding the macro already
};

// Told between the work's steps the number of the window's step due there (114,
// 118), or 0 where the window only handles its events.
using RowPace = std::function<void(long statement)>;

class WorkbookWork {
public:
    WorkbookWork(excelfile::ExcelFactory* excel, RunOptions options) : excel_(excel), options_(std::move(options)) {}

    // The row's steps 112 to 122; each failure goes to sink as a step of "&Start Tolvarin"
    // (or of the transfer), and the work goes on as the steps do.
    RowWork Do(const RowJob& job, FailureSink& sink, SaveHandOff& saves, const RowPace& pace) const;

private:
    excelfile::ExcelFactory* excel_;
    RunOptions options_;
};

}  // namespace tolvarin
