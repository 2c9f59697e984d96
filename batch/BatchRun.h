#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/AppContext.h"
#include "base/ErrorReport.h"
#include "base/ProcedureLocation.h"
#include "batch/RowSaves.h"

namespace tolvarin {

inline const std::string kPushButton7Location = ProcedureLocation("Form1", "PushButton7_Click");

// What became of one row of a run.
struct RowOutcome {
    long long row = 0;  // 1-based
    std::string path;
    bool changed = false;  // the workbook got the macro and was saved (in a dry run: would be)
    bool alreadyPresent = false;  // it held the macro already and was left alone
    std::string savedAs;   // the macro-enabled copy it was saved as ("" when saved in place)
    std::string reason;    // why not changed: the row's first failure (listed twice: the row it refers to)
    long long firstRow = 0;  // an earlier row names the same workbook: that row, which alone worked on it
    std::string presentIn;  // the macro-enabled copy beside it that held the macro already ("" for the workbook itself)
    std::string moduleName;  // the new module that holds the macro, when one was added and saved
    std::vector<std::string> notes;  // what its save changed beyond what was asked
};

// What a run did, for the closing message and for callers that report it further.
struct BatchOutcome {
    bool ran = false;  // the rows were worked through (no check or guard stopped it)
    bool dryRun = false;  // nothing was written: "changed" counts what a run would change
    long long changed = 0;
    long long alreadyPresent = 0;
    long long notChanged = 0;
    long long notReached = 0;              // rows after a stop
    long long stoppedAfterRow = 0;         // the last row worked on before a stop; 0 when not stopped
    long long listedTwice = 0;             // rows whose workbook an earlier row worked on
    std::vector<RowOutcome> copiedRows;      // the changed rows saved as macro-enabled copies
    std::vector<RowOutcome> presentInCopyRows;  // the rows whose macro-enabled copy held the macro already
    std::vector<RowOutcome> notChangedRows;  // each with its first reason
    std::vector<RowOutcome> listedTwiceRows;  // each with the row that worked on its workbook
    std::vector<FailureReport> keptForEnd;   // failures the user asked to see only at the end
};

// Told after each row.
using BatchRowObserver = std::function<void(const RowOutcome& row)>;

// "&Start Tolvarin".
void PushButton7_Click(AppContext& form);

// The same run, telling the observer about every row.
BatchOutcome RunBatch(AppContext& form, const BatchRowObserver& onRow);

// The question at the end of a window's run that refused workbooks whose format
// cannot hold macros, naming the first of them.
std::string MacroEnabledCopiesQuestion(const std::vector<std::string>& workbooks);

// The closing message: "Done.", then what the run counted, and where a stop left
// the list.
std::string DoneMessage(const BatchOutcome& outcome);

// The closing message's details: the macro-enabled copies saved and those found
// holding the macro already, each workbook not changed with its first reason, the
// rows of workbooks listed before, and the failures kept for the end.
std::string DoneDetails(const BatchOutcome& outcome);

}  // namespace tolvarin
