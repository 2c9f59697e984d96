#pragma once
// Rows of a run worked on ahead of their turn, side by side on threads of their
// own: each row's steps 112 to 122 as WorkbookWork does them, with what they would
// tell the user written down instead, and the save written and checked but held
// back. The run takes the rows in order and plays back what each wrote down, on
// its own thread: the user sees the reports, the progress and the saves exactly
// as a run one row after another shows them, and no original is replaced before
// the run reaches its row. A row the run never takes (after a stop) is dropped:
// its new file is removed and its workbook left as it was.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/ErrorReport.h"
#include "batch/RowSaves.h"
#include "batch/WorkbookWork.h"

namespace tolvarin {

// One thing the work of a row did that the run's thread does in its turn.
struct RowStep {
    enum class Kind {
        Report,          // a failed step, for the run's sink
        Pace,            // between steps: the window's step numbered statement (0: its events only)
        MakeRoom,        // step 122 begins a save: a full group commits first
        Held,            // the save, written and checked, joins the run's group
        Checked,         // a dry run's save was checked: the row counts as changed
        AlreadyPresent,  // the workbook held the macro already
    };
    Kind kind = Kind::Report;
    FailureReport failure;  // Report's
    long statement = 0;     // Pace's
};

// A row worked on ahead of its turn.
struct PreparedRow {
    RowJob job;
    RowWork work;
    std::vector<RowStep> steps;
    std::optional<HeldSave> held;
};

// Plays back in the row's turn what its work did ahead, as WorkbookWork::Do would
// have done it then: reports into sink (under "&Start Tolvarin" for what goes
// wrong now), the pace's steps, and the save into saves. Returns the work.
RowWork PlayBack(PreparedRow& prepared, FailureSink& sink, RowSaves& saves, const RowPace& pace);

class RowPool {
public:
    // How many rows are worked on side by side for a run that asks for asked
    // (0: one per processor): at least one, and never so many that the rows in
    // flight run out of open files.
    static unsigned Workers(unsigned asked);
    // True when excel's workbooks may be worked on on other threads.
    static bool CanWorkAhead(excelfile::ExcelFactory* excel);

    // jobs: the rows to work on ahead, in the order the run takes them. Starts
    // working at once.
    RowPool(const WorkbookWork& work, excelfile::ExcelFactory& excel, bool dryRun, std::vector<RowJob> jobs,
            unsigned workers);
    ~RowPool();
    RowPool(const RowPool&) = delete;
    RowPool& operator=(const RowPool&) = delete;

    // The row's work, done ahead, once it is done; whileWaiting is called every few
    // milliseconds meanwhile. Rows before it that were not taken are dropped.
    // nullptr when the row is no job, or its work ended in an exception that the
    // steps did not take (the row is then worked on in its turn).
    std::unique_ptr<PreparedRow> Take(long long row, const std::function<void()>& whileWaiting);
    // Waits for the rows begun and drops every row not taken.
    void Stop();

private:
    void Work();
    bool MayBegin() const;  // with the lock held
    std::unique_ptr<PreparedRow> Prepare(const RowJob& job) const;

    const WorkbookWork& work_;
    excelfile::ExcelFactory& excel_;
    bool dryRun_;
    std::vector<RowJob> jobs_;
    std::vector<std::atomic<std::uint64_t>> sizes_;  // each job's workbook's size, once a worker begins it
    // How many rows past the one taken may be begun: always the fewest, and up to
    // the most while the workbooks begun and not yet taken are small.
    std::size_t fewestAhead_, mostAhead_;

    std::mutex mutex_;
    // Each side is woken only when there is something for it: a worker when a row
    // may be begun, the run when the row it waits for is done.
    std::condition_variable roomMade_, rowDone_;
    std::size_t next_ = 0;   // the first job no worker has begun
    std::size_t taken_ = 0;  // jobs before this one are the run's or dropped
    std::optional<std::size_t> awaited_;  // the job the run waits for
    bool stopping_ = false;
    std::map<std::size_t, std::unique_ptr<PreparedRow>> done_;  // by job; nullptr for work that could not be done ahead
    std::vector<std::thread> threads_;
};

}  // namespace tolvarin
