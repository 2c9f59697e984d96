#pragma once
// What a run made of each row, as the list shows it beside the row's path.
#include <string>

#include "base/AppContext.h"
#include "batch/BatchRun.h"

namespace tolvarin {

// "Changed", "Already present", "Not changed: <reason>", with the macro-enabled copy
// where one was saved or found.
ui::RowStatus RowStatusOf(const RowOutcome& row, bool dryRun);

// The words for a row the run never came to, as it was stopped first.
constexpr const char* kNotReachedStatus = "Not reached: the run was stopped";

// The list's header: its caption with the number of rows once there are any.
std::string ListHeaderCaption(int rows);

// Every row's status emptied: what they said no longer holds (another macro, other options).
void ClearRowStatuses(ui::ListView& list);

// Sets the statuses of a finished run: the rows it told of as it went, the
// macro-enabled copies of its end, and "not reached" for the rows a stop left.
// rowsTold holds the rows the run told of.
void ShowRunStatuses(ui::ListView& list, const BatchOutcome& outcome, const std::vector<bool>& rowsTold);

}  // namespace tolvarin
