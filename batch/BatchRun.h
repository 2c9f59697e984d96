#pragma once
#include <functional>
#include <string>

#include "base/AppContext.h"

namespace tolvarin {

constexpr const char* kPushButton7Location = "in Pellquist2021/08/31.Form1.PushButton7_Click ";

// What a run did, for callers that report it beyond the final message.
struct BatchOutcome {
    bool ran = false;       // the rows were worked through (no check or guard stopped it)
    long long changed = 0;  // workbooks that got the macro and were saved
    long long notChanged = 0;
};

// Told after each row: its 1-based number, its path and whether the workbook was changed.
using BatchRowObserver = std::function<void(long long row, const std::string& path, bool changed)>;

// "&Start Tolvarin".
void PushButton7_Click(AppContext& form);

// The same run, telling the observer about every row.
BatchOutcome RunBatch(AppContext& form, const BatchRowObserver& onRow);

// The final message: "Done." alone when every row changed its workbook.
std::string DoneMessage(long long changed, long long notChanged);

}  // namespace tolvarin
