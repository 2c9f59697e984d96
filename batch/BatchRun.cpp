#include "batch/BatchRun.h"

#include <algorithm>
#include <map>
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

std::string MacroEnabledCopiesQuestion(long long workbooks) {
    return std::to_string(workbooks) + " workbook(s) cannot hold macros. Save macro-enabled copies beside them?";
}

std::string DoneMessage(const BatchOutcome& outcome) {
    if (!outcome.dryRun && outcome.notChanged == 0 && outcome.notReached == 0 && outcome.alreadyPresent == 0 &&
        outcome.copiedRows.empty())
        return "Done.";
    // "Done." alone after failures would tell the user a failed run succeeded, after
    // a dry run that workbooks were changed, and after copies that the files named were.
    std::string counts =
        std::to_string(outcome.changed) + (outcome.dryRun ? " workbook(s) would change" : " workbook(s) changed");
    if (!outcome.copiedRows.empty())
        counts += " (" + std::to_string(outcome.copiedRows.size()) + " of them as macro-enabled copies)";
    if (outcome.alreadyPresent > 0) counts += ", " + std::to_string(outcome.alreadyPresent) + " already present";
    if (outcome.notChanged > 0 || outcome.alreadyPresent == 0)
        counts += ", " + std::to_string(outcome.notChanged) + " not changed";
    if (outcome.notReached > 0) counts += ", " + std::to_string(outcome.notReached) + " not reached";
    return std::string("Done.\r\n\r\n") + (outcome.dryRun ? "Nothing was written: " : "") + counts + ".";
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
    std::map<long long, std::string> copies;  // row: the macro-enabled copy its workbook is saved as
    std::map<long long, std::string> presentIn;  // row: the macro-enabled copy found holding the macro already
    std::vector<long long> withoutMacros;     // rows whose workbook's format cannot hold macros
    const auto reportLate = [&](long long row, const std::string& path, const Failure& failure) {
        reports.ReportOfRow({kPushButton7Location, 122, failure.Number(), failure.what(), row, path});
    };
    Steps rowSteps(chain, kPushButton7Location);
    const bool lookForPresent = form.RunOptions.skipPresent || form.RunOptions.replace;

    // One row: its workbook opened in a fresh instance, the macro added, the save
    // handed on; asCopy saves a workbook that cannot hold macros as a macro-enabled
    // copy. place and rows: where the row stands in what the progress shows.
    const auto runRow = [&](RowSaves& saves, long long row, long long place, long long rows, bool asCopy) {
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
        if (form.Progress != nullptr) form.Progress->ShowRow(place, rows, path);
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
            if (!excelfile::CanHoldMacros(opened.FileFormat())) {
                if (!asCopy) {
                    withoutMacros.push_back(row);  // refused by the save, as the format has no place for macros
                } else {
                    const std::string copy = opened.SaveAsMacroEnabledCopy();
                    // A re-run over finished work: the copy an earlier run saved holds the macro.
                    if (lookForPresent && CopyHoldsSelectedMacro(form, copy)) {
                        presentIn[row] = copy;
                        return saves.AlreadyPresent(row, path);
                    }
                    copies[row] = copy;
                }
            }
            saves.Save(opened, row, path);
        });
        rowSteps.Run(124, [&] { Need(application).Quit(); });
        rowSteps.Run(126, [&] { application.reset(); });
        rowSteps.Run(128, [&] { form.Pointer->SetMousePointer(ui::kPointerDefault); });

        saves.RowOver(row, path, chain.First() ? chain.First()->description : std::string());
        form.DoEvents();
    };
    const auto noteCopy = [&](RowOutcome& result) {
        auto copy = copies.find(result.row);
        if (!result.changed || copy == copies.end()) return;
        result.savedAs = copy->second;
        outcome.copiedRows.push_back(result);
    };
    const auto notePresentInCopy = [&](RowOutcome& result) {
        auto copy = presentIn.find(result.row);
        if (!result.alreadyPresent || copy == presentIn.end()) return;
        result.presentIn = copy->second;
        outcome.presentInCopyRows.push_back(result);
    };

    {
        DuringRun during(form, chain, bound);
        RowSaves saves(
            form, reportLate,
            [&](long long row, const std::string& path, RowResult ended, const std::string& reason) {
                RowOutcome result;
                result.row = row;
                result.path = path;
                result.changed = ended == RowResult::Changed;
                result.alreadyPresent = ended == RowResult::AlreadyPresent;
                if (ended == RowResult::Changed) {
                    ++outcome.changed;
                    noteCopy(result);
                } else if (ended == RowResult::AlreadyPresent) {
                    ++outcome.alreadyPresent;
                    notePresentInCopy(result);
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
            runRow(saves, row, row, bound, form.RunOptions.macroEnabledCopy);
        }
        saves.Finish();
    }

    // The rows refused only for their format, once more as macro-enabled copies if
    // the user wants them; a run the user stopped is not taken up again.
    std::vector<long long> refused;
    for (const RowOutcome& row : outcome.notChangedRows)
        if (std::find(withoutMacros.begin(), withoutMacros.end(), row.row) != withoutMacros.end())
            refused.push_back(row.row);
    bool copy = false;
    if (form.RunOptions.offerMacroEnabledCopies && !outcome.dryRun && outcome.notReached == 0 && !refused.empty())
        steps.Run(130, [&] {
            copy = form.Prompts->MsgBox(MacroEnabledCopiesQuestion(static_cast<long long>(refused.size())),
                                        ui::vbYesNo) == ui::vbYes;
        });
    if (copy) {
        DuringRun during(form, chain, static_cast<long long>(refused.size()));
        RowSaves saves(form, reportLate, [&](long long row, const std::string&, RowResult ended, const std::string& reason) {
            auto was = std::find_if(outcome.notChangedRows.begin(), outcome.notChangedRows.end(),
                                    [&](const RowOutcome& r) { return r.row == row; });
            if (was == outcome.notChangedRows.end()) return;
            if (ended == RowResult::NotChanged) {
                if (!reason.empty()) was->reason = reason;
                return;
            }
            RowOutcome result = *was;
            result.reason.clear();
            outcome.notChangedRows.erase(was);
            --outcome.notChanged;
            if (ended == RowResult::AlreadyPresent) {
                result.alreadyPresent = true;
                ++outcome.alreadyPresent;
                notePresentInCopy(result);
                return;
            }
            result.changed = true;
            ++outcome.changed;
            noteCopy(result);
        });
        for (std::size_t i = 0; i < refused.size(); ++i) {
            if (reports.StopRequested() || (form.Progress != nullptr && form.Progress->StopRequested())) break;
            runRow(saves, refused[i], static_cast<long long>(i) + 1, static_cast<long long>(refused.size()), true);
        }
        saves.Finish();
        // A refusal kept for the end is no failure once its copy is saved or found holding the macro.
        std::erase_if(reports.kept, [&](const FailureReport& kept) {
            const auto isKeptRow = [&](const RowOutcome& done) { return done.row == kept.row; };
            return std::any_of(outcome.copiedRows.begin(), outcome.copiedRows.end(), isKeptRow) ||
                   std::any_of(outcome.presentInCopyRows.begin(), outcome.presentInCopyRows.end(), isKeptRow);
        });
    }
    outcome.keptForEnd = std::move(reports.kept);
    steps.Run(132, [&] { form.Prompts->MsgBoxWithDetails(DoneMessage(outcome), DoneDetails(outcome)); });
    return outcome;
}

void PushButton7_Click(AppContext& form) { RunBatch(form, nullptr); }

}  // namespace tolvarin
