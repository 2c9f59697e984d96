#include "batch/BatchRun.h"

#include <algorithm>
#include <map>
#include <set>
#include <memory>
#include <optional>

#include "base/ErrorReport.h"
#include "batch/ListedTwice.h"
#include "batch/MacroTransfer.h"
#include "batch/RowPool.h"
#include "batch/RowSaves.h"
#include "batch/WorkbookWork.h"

namespace tolvarin {

using excelfile::Need;

namespace {

// The question about macro-enabled copies names this many workbooks and counts the
// rest, so that it fits on the screen however many there are.
constexpr std::size_t kCopiesNamedInQuestion = 10;

// The failures of a run after the per-row chain: each is stamped with its row and
// shown, or kept for the closing message once the user asked for that.
class RunReports : public FailureSink {
public:
    // formatInRowOnly: a workbook refused for a format that cannot hold macros is
    // told by its row and the closing message alone, as the run offers copies at its end.
    RunReports(FailureSink& shown, bool formatInRowOnly) : shown_(shown), formatInRowOnly_(formatInRowOnly) {}

    void StartRow(long long row) {
        row_ = row;
        path_.clear();
    }
    void SetPath(const std::string& path) { path_ = path; }

    ui::ReportChoice Report(const FailureReport& failure) override {
        FailureReport stamped = failure;
        stamped.row = row_;
        stamped.path = path_;
        return ReportOfRow(std::move(stamped));
    }

    // A failure of a row already stamped: a save found to fail only when its group
    // was committed, after later rows had begun.
    ui::ReportChoice ReportOfRow(FailureReport stamped) {
        if (formatInRowOnly_ && stamped.kind == FailureKind::CannotHoldMacros) return {};
        if (restAtEnd_) {
            kept.push_back(std::move(stamped));
            return {};
        }
        ui::ReportChoice choice = shown_.Report(stamped);
        restAtEnd_ = restAtEnd_ || choice.restAtEnd;
        stopRequested_ = stopRequested_ || choice.stopRun;
        return choice;
    }

    bool StopRequested() const { return stopRequested_; }
    std::vector<FailureReport> kept;

private:
    FailureSink& shown_;
    bool formatInRowOnly_;
    long long row_ = 0;
    std::string path_;
    bool restAtEnd_ = false;
    bool stopRequested_ = false;
};

// For the length of the run its failures go to the run's sink, and its progress
// is shown; both end with the run, however it ends.
class DuringRun {
public:
    DuringRun(AppContext& form, FailureSink& sink, long long rows) : form_(form), previous_(form.Failures) {
        form_.Failures = &sink;
        if (form_.Progress != nullptr) form_.Progress->Begin(rows);
    }
    ~DuringRun() {
        if (form_.Progress != nullptr) form_.Progress->End();
        form_.Failures = previous_;
    }
    DuringRun(const DuringRun&) = delete;
    DuringRun& operator=(const DuringRun&) = delete;

private:
    AppContext& form_;
    FailureSink* previous_;
};

// One run of "&Start Tolvarin": the guard, the rows, the pass that saves
// macro-enabled copies of the workbooks refused for their format, and the closing
// message. The work of a row on its workbook is WorkbookWork's; the steps here are
// those that talk to the window.
class BatchRun {
public:
    BatchRun(AppContext& form, const BatchRowObserver& onRow)
        : form_(form),
          onRow_(onRow),
          steps_(form, kPushButton7Location),
          shown_(form),
          reports_(shown_, form.RunOptions.offerMacroEnabledCopies),
          chain_(reports_),
          rowSteps_(chain_, kPushButton7Location),
          work_(form.Excel, form.RunOptions) {}

    BatchOutcome Run() {
        if (!Guard()) return outcome_;
        outcome_.ran = true;
        outcome_.dryRun = form_.RunOptions.dryRun;
        Rows();
        CopiesPass();
        Close();
        return outcome_;
    }

private:
    // Steps 100 to 104: false when there is nothing to run or the user declined.
    bool Guard() {
        if (steps_.Test(100, [&] { return form_.ListView1->Count() <= 0; })) {
            steps_.Run(138, [&] { form_.Prompts->MsgBox("You forgot to add Excel file(s)", ui::vbOKOnly); });
            return false;
        }
        // A macro given as it is needs no entry of the list.
        if (steps_.Test(102, [&] { return !form_.RunOptions.macro && form_.Combo1->ListCount() <= 0; })) {
            steps_.Run(134, [&] { form_.Prompts->MsgBox("No macro to apply.", ui::vbOKOnly); });
            steps_.Run(136, [&] { form_.Combo1->SetFocus(); });
            return false;
        }
        return !steps_.Test(104, [&] { return CancelForOpenExcel(form_); });
    }

    // Step 106 and every row, their saves made durable together.
    void Rows() {
        long long bound = 0;  // wide: a list of any length is worked through
        steps_.Run(106, [&] { bound = form_.ListView1->Count(); });
        const std::vector<std::string> paths = ListedPaths(bound);
        const std::vector<long long> firstRows = FirstRowsOfSameFile(paths);
        DuringRun during(form_, chain_, bound);
        RowSaves saves(form_, ReportLate(), [this](long long row, const RowEnding& ending) { RowEnded(row, ending); },
                       form_.RunOptions.dryRun);
        std::optional<RowPool> pool;
        if (const unsigned workers = RowPool::Workers(form_.RunOptions.workers);
            workers > 1 && RowPool::CanWorkAhead(form_.Excel))
            pool.emplace(work_, *form_.Excel, form_.RunOptions.dryRun, JobsAhead(paths, firstRows), workers);
        for (long long row = 1; row <= bound; ++row) {
            if (StopRequested()) {
                outcome_.notReached = bound - row + 1;
                outcome_.stoppedAfterRow = row - 1;
                break;
            }
            if (const long long first = firstRows[static_cast<std::size_t>(row - 1)]; first != 0)
                RowListedBefore(saves, row, bound, first);
            else
                Row(saves, row, row, bound, form_.RunOptions.macroEnabledCopy, pool ? &*pool : nullptr);
        }
        // What was worked on ahead of a stop is dropped before the last saves are committed.
        pool.reset();
        saves.Finish();
    }

    // The rows that open a workbook, as the list reads before the first of them:
    // a row whose path or macro reads otherwise in its turn is worked on then.
    std::vector<RowJob> JobsAhead(const std::vector<std::string>& paths, const std::vector<long long>& firstRows) const {
        const std::optional<MacroText> macro = MacroToAdd(form_);
        std::vector<RowJob> jobs;
        for (std::size_t i = 0; i < firstRows.size(); ++i) {
            if (firstRows[i] != 0) continue;
            RowJob job;
            job.row = static_cast<long long>(i) + 1;
            job.path = paths[i];
            job.asCopy = form_.RunOptions.macroEnabledCopy;
            job.macro = macro;
            jobs.push_back(std::move(job));
        }
        return jobs;
    }

    // The copies of the rows refused for their format, as the list reads now.
    std::vector<RowJob> CopyJobs(const std::vector<long long>& rows) const {
        const std::optional<MacroText> macro = MacroToAdd(form_);
        std::vector<RowJob> jobs;
        for (long long row : rows) {
            RowJob job;
            job.row = row;
            job.path = form_.ListView1->Text(static_cast<int>(row));
            job.asCopy = true;
            job.macro = macro;
            jobs.push_back(std::move(job));
        }
        return jobs;
    }

    std::vector<std::string> ListedPaths(long long rows) const {
        std::vector<std::string> paths;
        paths.reserve(static_cast<std::size_t>(rows));
        for (long long row = 1; row <= rows; ++row) paths.push_back(form_.ListView1->Text(static_cast<int>(row)));
        return paths;
    }

    // A row whose workbook firstRow worked on: shown in the progress and told, the
    // workbook not opened again.
    void RowListedBefore(RowSaves& saves, long long row, long long rows, long long firstRow) {
        chain_.Restart();
        reports_.StartRow(row);
        const std::string path = form_.ListView1->Text(static_cast<int>(row));
        reports_.SetPath(path);
        if (form_.Progress != nullptr) form_.Progress->ShowRow(row, rows, path);
        saves.ListedTwice(row, path, firstRow);
        saves.RowOver(row, path, {});
        form_.DoEvents();
    }

    // Steps 108 to 128 for one row: its workbook opened in a fresh instance, the
    // macro added, the save handed on; asCopy saves a workbook that cannot hold
    // macros as a macro-enabled copy. place and rows: where the row stands in what
    // the progress shows.
    // pool: where the row may have been worked on ahead.
    void Row(RowSaves& saves, long long row, long long place, long long rows, bool asCopy, RowPool* pool = nullptr) {
        chain_.Restart();
        reports_.StartRow(row);

        // Fresh for every row: a row whose workbook did not open must never reach
        // the workbook of the row before.
        RowJob job;
        job.row = row;
        job.asCopy = asCopy;
        rowSteps_.Run(108, [&] { job.path = form_.ListView1->Text(static_cast<int>(row)); });
        reports_.SetPath(job.path);
        if (form_.Progress != nullptr) form_.Progress->ShowRow(place, rows, job.path);
        form_.DoEvents();
        rowSteps_.Run(110, [&] { form_.Pointer->SetMousePointer(ui::kPointerBusy); });
        job.macro = MacroToAdd(form_);

        const RowPace pace = [&](long statement) {
            if (statement != 118) form_.DoEvents();
            if (statement != 0) rowSteps_.Run(statement, [&] { form_.Pointer->SetMousePointer(ui::kPointerBusy); });
        };
        std::unique_ptr<PreparedRow> prepared = pool ? pool->Take(row, form_.DoEvents) : nullptr;
        RowWork work;
        if (prepared && SameJob(prepared->job, job)) {
            work = PlayBack(*prepared, chain_, saves, pace);
        } else {
            prepared.reset();  // lets go of the workbook before it is opened again
            work = work_.Do(job, chain_, saves, pace);
        }
        if (work.refusedForFormat) withoutMacros_.push_back(row);
        if (!work.savedAs.empty()) copies_[row] = work.savedAs;
        if (!work.presentIn.empty()) presentIn_[row] = work.presentIn;
        if (!work.transfer.moduleName.empty()) moduleNames_[row] = work.transfer.moduleName;

        rowSteps_.Run(124, [&] { excelfile::Need(work.application).Quit(); });
        rowSteps_.Run(126, [&] { work.application.reset(); });
        rowSteps_.Run(128, [&] { form_.Pointer->SetMousePointer(ui::kPointerDefault); });

        saves.RowOver(row, job.path, chain_.First() ? chain_.First()->description : std::string());
        form_.DoEvents();
    }

    static bool SameJob(const RowJob& a, const RowJob& b) {
        const auto sameMacro = [](const std::optional<MacroText>& x, const std::optional<MacroText>& y) {
            return x.has_value() == y.has_value() && (!x || (x->code == y->code && x->exportedSource == y->exportedSource));
        };
        return a.row == b.row && a.path == b.path && a.asCopy == b.asCopy && sameMacro(a.macro, b.macro);
    }

    // The end of a row of the first pass: counted and told.
    void RowEnded(long long row, const RowEnding& ending) {
        RowOutcome result;
        result.row = row;
        result.path = ending.path;
        result.changed = ending.result == RowResult::Changed;
        result.alreadyPresent = ending.result == RowResult::AlreadyPresent;
        if (ending.result == RowResult::ListedTwice) {
            result.firstRow = ending.firstRow;
            result.reason = ListedTwiceReason(ending.firstRow, changedRows_.count(ending.firstRow) > 0, outcome_.dryRun);
            ++outcome_.listedTwice;
            outcome_.listedTwiceRows.push_back(result);
        } else if (result.changed) {
            changedRows_.insert(row);
            ++outcome_.changed;
            NoteChanged(result, ending);
        } else if (result.alreadyPresent) {
            ++outcome_.alreadyPresent;
            NotePresentInCopy(result);
        } else {
            ++outcome_.notChanged;
            result.reason = ending.reason.empty() ? "not saved" : ending.reason;
            outcome_.notChangedRows.push_back(result);
        }
        if (onRow_) onRow_(result);
    }

    // Step 130: the rows refused only for their format, once more as macro-enabled
    // copies if the user wants them; a run the user stopped is not taken up again.
    void CopiesPass() {
        std::vector<long long> refused;
        std::vector<std::string> refusedPaths;
        for (const RowOutcome& row : outcome_.notChangedRows)
            if (std::find(withoutMacros_.begin(), withoutMacros_.end(), row.row) != withoutMacros_.end()) {
                refused.push_back(row.row);
                refusedPaths.push_back(row.path);
            }
        bool copy = false;
        if (form_.RunOptions.offerMacroEnabledCopies && !outcome_.dryRun && outcome_.notReached == 0 &&
            !form_.ClosingAfterRun && !refused.empty())
            steps_.Run(130, [&] {
                copy = form_.Prompts->MsgBox(MacroEnabledCopiesQuestion(refusedPaths), ui::vbYesNo) == ui::vbYes;
            });
        if (!copy) return;
        const auto rows = static_cast<long long>(refused.size());
        {
            DuringRun during(form_, chain_, rows);
            RowSaves saves(form_, ReportLate(),
                           [this](long long row, const RowEnding& ending) { CopyRowEnded(row, ending); });
            std::optional<RowPool> pool;
            if (const unsigned workers = RowPool::Workers(form_.RunOptions.workers);
                workers > 1 && RowPool::CanWorkAhead(form_.Excel))
                pool.emplace(work_, *form_.Excel, false, CopyJobs(refused), workers);
            for (long long i = 0; i < rows; ++i) {
                if (StopRequested()) break;
                Row(saves, refused[static_cast<std::size_t>(i)], i + 1, rows, true, pool ? &*pool : nullptr);
            }
            pool.reset();
            saves.Finish();
        }
        // A refusal kept for the end is no failure once its copy is saved or found holding the macro.
        std::erase_if(reports_.kept, [&](const FailureReport& kept) {
            const auto isKeptRow = [&](const RowOutcome& done) { return done.row == kept.row; };
            return std::any_of(outcome_.copiedRows.begin(), outcome_.copiedRows.end(), isKeptRow) ||
                   std::any_of(outcome_.presentInCopyRows.begin(), outcome_.presentInCopyRows.end(), isKeptRow);
        });
    }

    // The end of a row of the copies' pass: a row refused before that now changed
    // or was found present is counted so instead.
    void CopyRowEnded(long long row, const RowEnding& ending) {
        auto was = std::find_if(outcome_.notChangedRows.begin(), outcome_.notChangedRows.end(),
                                [&](const RowOutcome& r) { return r.row == row; });
        if (was == outcome_.notChangedRows.end()) return;
        if (ending.result == RowResult::NotChanged) {
            if (!ending.reason.empty()) was->reason = ending.reason;
            return;
        }
        RowOutcome result = *was;
        result.reason.clear();
        outcome_.notChangedRows.erase(was);
        --outcome_.notChanged;
        if (ending.result == RowResult::AlreadyPresent) {
            result.alreadyPresent = true;
            ++outcome_.alreadyPresent;
            NotePresentInCopy(result);
            return;
        }
        result.changed = true;
        ++outcome_.changed;
        NoteChanged(result, ending);
        for (RowOutcome& later : outcome_.listedTwiceRows)
            if (later.firstRow == row) later.reason = ListedTwiceReason(row, true, outcome_.dryRun);
    }

    // Step 132.
    void Close() {
        outcome_.keptForEnd = std::move(reports_.kept);
        if (form_.ClosingAfterRun) return;
        steps_.Run(132, [&] { form_.Prompts->MsgBoxWithDetails(DoneMessage(outcome_), DoneDetails(outcome_)); });
    }

    bool StopRequested() const {
        return reports_.StopRequested() || (form_.Progress != nullptr && form_.Progress->StopRequested());
    }

    RowSaves::ReportLate ReportLate() {
        return [this](long long row, const std::string& path, const Failure& failure) {
            reports_.ReportOfRow({kPushButton7Location, 122, failure.Number(), failure.what(), row, path, failure.Kind()});
        };
    }

    void NoteChanged(RowOutcome& result, const RowEnding& ending) {
        result.notes = ending.notes;
        if (auto name = moduleNames_.find(result.row); name != moduleNames_.end()) result.moduleName = name->second;
        auto copy = copies_.find(result.row);
        if (copy == copies_.end()) return;
        result.savedAs = copy->second;
        outcome_.copiedRows.push_back(result);
    }

    void NotePresentInCopy(RowOutcome& result) {
        auto copy = presentIn_.find(result.row);
        if (copy == presentIn_.end()) return;
        result.presentIn = copy->second;
        outcome_.presentInCopyRows.push_back(result);
    }

    AppContext& form_;
    const BatchRowObserver& onRow_;
    Steps steps_;
    FormFailures shown_;
    RunReports reports_;
    FailureChain chain_;  // one report per failing row
    Steps rowSteps_;
    WorkbookWork work_;
    BatchOutcome outcome_;
    std::map<long long, std::string> copies_;       // row: the macro-enabled copy its workbook is saved as
    std::map<long long, std::string> presentIn_;    // row: the macro-enabled copy found holding the macro already
    std::map<long long, std::string> moduleNames_;  // row: the module the macro was added as
    std::vector<long long> withoutMacros_;          // rows whose workbook's format cannot hold macros
    std::set<long long> changedRows_;               // rows of the first pass that changed their workbook
};

}  // namespace

std::string MacroEnabledCopiesQuestion(const std::vector<std::string>& workbooks) {
    std::string text = std::to_string(workbooks.size()) + " workbook(s) cannot hold macros:\r\n";
    const std::size_t named = std::min(workbooks.size(), kCopiesNamedInQuestion);
    for (std::size_t i = 0; i < named; ++i) text += workbooks[i] + "\r\n";
    if (workbooks.size() > named) text += "and " + std::to_string(workbooks.size() - named) + " more\r\n";
    return text + "\r\nSave macro-enabled copies beside them?";
}

std::string DoneMessage(const BatchOutcome& outcome) {
    // A bare "Done." told the user of a failed run that it succeeded; the counts say
    // what happened whatever the run met.
    std::string counts =
        std::to_string(outcome.changed) + (outcome.dryRun ? " workbook(s) would change" : " workbook(s) changed");
    if (!outcome.copiedRows.empty())
        counts += " (" + std::to_string(outcome.copiedRows.size()) + " of them as macro-enabled copies)";
    if (outcome.alreadyPresent > 0) counts += ", " + std::to_string(outcome.alreadyPresent) + " already present";
    // "0 not changed" adds nothing beside a count of workbooks found already done.
    if (outcome.notChanged > 0 || outcome.alreadyPresent == 0)
        counts += ", " + std::to_string(outcome.notChanged) + " not changed";
    if (outcome.listedTwice > 0) counts += ", " + std::to_string(outcome.listedTwice) + " listed twice";
    std::string text = std::string("Done.\r\n\r\n") + (outcome.dryRun ? "Nothing was written: " : "") + counts + ".";
    if (outcome.notReached > 0)
        text += "\r\nStopped after row " + std::to_string(outcome.stoppedAfterRow) + "; " +
                std::to_string(outcome.notReached) + " rows not reached.";
    return text;
}

std::string DoneDetails(const BatchOutcome& outcome) {
    std::string details;
    if (!outcome.copiedRows.empty()) {
        details += outcome.dryRun ? "Would be saved as macro-enabled copies:\r\n" : "Saved as macro-enabled copies:\r\n";
        for (const RowOutcome& row : outcome.copiedRows) details += row.path + ": " + row.savedAs + "\r\n";
    }
    if (!outcome.presentInCopyRows.empty()) {
        if (!details.empty()) details += "\r\n";
        details += "Already present in macro-enabled copies:\r\n";
        for (const RowOutcome& row : outcome.presentInCopyRows) details += row.path + ": " + row.presentIn + "\r\n";
    }
    if (!outcome.notChangedRows.empty() && !details.empty()) details += "\r\n";
    if (!outcome.notChangedRows.empty()) {
        details += "Not changed:\r\n";
        for (const RowOutcome& row : outcome.notChangedRows) details += row.path + ": " + row.reason + "\r\n";
    }
    if (!outcome.listedTwiceRows.empty()) {
        if (!details.empty()) details += "\r\n";
        details += "Listed twice:\r\n";
        for (const RowOutcome& row : outcome.listedTwiceRows) details += row.path + ": " + row.reason + "\r\n";
    }
    if (!outcome.keptForEnd.empty()) {
        if (!details.empty()) details += "\r\n";
        details += "Failures not shown during the run:\r\n";
        for (const FailureReport& failure : outcome.keptForEnd)
            details += failure.path + ": " + failure.description + " (" + failure.location + "at line " +
                       std::to_string(failure.statement) + ")\r\n";
    }
    return details;
}

BatchOutcome RunBatch(AppContext& form, const BatchRowObserver& onRow) { return BatchRun(form, onRow).Run(); }

void PushButton7_Click(AppContext& form) { RunBatch(form, nullptr); }

}  // namespace tolvarin
