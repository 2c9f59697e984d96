#include "batch/BatchRun.h"

#include <memory>

#include "base/ErrorReport.h"
#include "batch/MacroTransfer.h"
#include "batch/RowSaves.h"
#include "excel/ExcelInstances.h"

namespace tolvarin {

using excelfile::Need;

namespace {

// The failures of a run after the per-row chain: each is stamped with its row and
// shown, or kept for the closing message once the user asked for that.
class RunReports : public FailureSink {
public:
    explicit RunReports(FailureSink& shown) : shown_(shown) {}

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

}  // namespace

std::string DoneMessage(const BatchOutcome& outcome) {
    if (!outcome.dryRun && outcome.notChanged == 0 && outcome.notReached == 0 && outcome.alreadyPresent == 0)
        return "Done.";
    // "Done." alone after failures would tell the user a failed run succeeded, and
    // after a dry run that workbooks were changed.
    std::string counts =
        std::to_string(outcome.changed) + (outcome.dryRun ? " workbook(s) would change" : " workbook(s) changed");
    if (outcome.alreadyPresent > 0) counts += ", " + std::to_string(outcome.alreadyPresent) + " already present";
    if (outcome.notChanged > 0 || outcome.alreadyPresent == 0)
        counts += ", " + std::to_string(outcome.notChanged) + " not changed";
    if (outcome.notReached > 0) counts += ", " + std::to_string(outcome.notReached) + " not reached";
    return std::string("Done.\r\n\r\n") + (outcome.dryRun ? "Nothing was written: " : "") + counts + ".";
}

std::string DoneDetails(const BatchOutcome& outcome) {
    std::string details;
    if (!outcome.notChangedRows.empty()) {
        details += "Not changed:\r\n";
        for (const RowOutcome& row : outcome.notChangedRows) details += row.path + ": " + row.reason + "\r\n";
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

BatchOutcome RunBatch(AppContext& form, const BatchRowObserver& onRow) {
    Steps steps(form, kPushButton7Location);
    BatchOutcome outcome;

    if (steps.Test(100, [&] { return form.ListView1->Count() <= 0; })) {
        steps.Run(138, [&] { form.Prompts->MsgBox("You forgot to add Excel file(s)", ui::vbOKOnly); });
        return outcome;
    }
    if (steps.Test(102, [&] { return form.Combo1->ListCount() <= 0; })) {
        steps.Run(134, [&] { form.Prompts->MsgBox("No macro to apply.", ui::vbOKOnly); });
        steps.Run(136, [&] { form.Combo1->SetFocus(); });
        return outcome;
    }
    if (steps.Test(104, [&] { return CancelForOpenExcel(form); })) return outcome;

    outcome.ran = true;
    outcome.dryRun = form.RunOptions.dryRun;
    long long bound = 0;  // wide: a list of any length is worked through
    steps.Run(106, [&] { bound = form.ListView1->Count(); });

    FormFailures shown(form);
    RunReports reports(shown);
    FailureChain chain(reports);  // one report per failing row
    {
        DuringRun during(form, chain, bound);
        Steps rowSteps(chain, kPushButton7Location);
        RowSaves saves(
            form,
            [&](long long row, const std::string& path, const Failure& failure) {
                reports.ReportOfRow({kPushButton7Location, 122, failure.Number(), failure.what(), row, path});
            },
            [&](long long row, const std::string& path, RowResult ended, const std::string& reason) {
                RowOutcome result{row, path, ended == RowResult::Changed, ended == RowResult::AlreadyPresent, {}};
                if (ended == RowResult::Changed) {
                    ++outcome.changed;
                } else if (ended == RowResult::AlreadyPresent) {
                    ++outcome.alreadyPresent;
                } else {
                    ++outcome.notChanged;
                    result.reason = reason.empty() ? "not saved" : reason;
                    outcome.notChangedRows.push_back(result);
                }
                if (onRow) onRow(result);
            },
            form.RunOptions.dryRun);
        for (long long row = 1; row <= bound; ++row) {
            if (reports.StopRequested() || (form.Progress != nullptr && form.Progress->StopRequested())) {
                outcome.notReached = bound - row + 1;
                break;
            }
            chain.Restart();
            reports.StartRow(row);

            // Fresh for every row: a row whose workbook did not open must never reach
            // the workbook of the row before.
            std::string path;
            std::shared_ptr<excelfile::Application> application;
            std::shared_ptr<excelfile::Workbook> workbook;
            TransferResult transferred = TransferResult::NotDone;

            rowSteps.Run(108, [&] { path = form.ListView1->Text(static_cast<int>(row)); });
            reports.SetPath(path);
            if (form.Progress != nullptr) form.Progress->ShowRow(row, bound, path);
            form.DoEvents();
            rowSteps.Run(110, [&] { form.Pointer->SetMousePointer(ui::kPointerBusy); });
            rowSteps.Run(112, [&] { application = OpenWorkbookInNewExcel(form, path); });
            form.DoEvents();
            rowSteps.Run(114, [&] { form.Pointer->SetMousePointer(ui::kPointerBusy); });
            rowSteps.Run(116, [&] {
                auto workbooks = Need(application).Workbooks();
                workbook = workbooks->Item(workbooks->Count());
            });
            rowSteps.Run(118, [&] { form.Pointer->SetMousePointer(ui::kPointerBusy); });
            rowSteps.Run(120, [&] { transferred = AddSelectedMacroToExcel(form, workbook); });
            form.DoEvents();
            rowSteps.Run(122, [&] {
                excelfile::Workbook& opened = Need(workbook);
                // A failed transfer is not saved: the file keeps its previous content.
                if (transferred == TransferResult::NotDone) return;
                if (transferred == TransferResult::AlreadyPresent) return saves.AlreadyPresent(row, path);
                saves.Save(opened, row, path);
            });
            rowSteps.Run(124, [&] { Need(application).Quit(); });
            rowSteps.Run(126, [&] { application.reset(); });
            rowSteps.Run(128, [&] { form.Pointer->SetMousePointer(ui::kPointerDefault); });

            saves.RowOver(row, path, chain.First() ? chain.First()->description : std::string());
            form.DoEvents();
        }
        saves.Finish();
    }
    outcome.keptForEnd = std::move(reports.kept);
    steps.Run(132, [&] { form.Prompts->MsgBoxWithDetails(DoneMessage(outcome), DoneDetails(outcome)); });
    return outcome;
}

void PushButton7_Click(AppContext& form) { RunBatch(form, nullptr); }

}  // namespace tolvarin
