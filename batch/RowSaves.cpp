/*
 * Collects how each row ends and tells the rows in the order their turns ended. A real save goes
 * into the run's save group with a callback from Done. That callback writes the row's ending only
 * when the group commits, so TellFinishedRows holds back that row and every later one until then.
 * HeldSave carries a save made on another thread, keeping its end until TakeHeld routes it with
 * TellTo.
 */
#include "batch/RowSaves.h"

namespace tolvarin {

HeldSave::HeldSave(std::shared_ptr<excelfile::SaveGroup> group, std::shared_ptr<excelfile::Workbook> workbook)
    : group_(std::move(group)), workbook_(std::move(workbook)) {}

excelfile::SaveDone HeldSave::Done() const {
    // The lambda keeps its own reference to End, so an end arriving after the HeldSave is gone
    // still lands; before TellTo it is only recorded.
    return [end = end_](const Failure* failure) {
        if (end->tell) return end->tell(failure);
        end->ended = true;
        if (failure) end->failure = *failure;
    };
}

void HeldSave::TellTo(excelfile::SaveDone tell) {
    end_->tell = std::move(tell);
    // An end recorded earlier is passed on now, so either order of end and TellTo reaches tell.
    if (end_->ended) end_->tell(end_->failure ? &*end_->failure : nullptr);
}

RowSaves::RowSaves(AppContext& form, ReportLate reportLate, Tell tell, bool dryRun)
    : group_(form.Excel ? form.Excel->CreateSaveGroup() : std::make_shared<excelfile::ImmediateSaveGroup>()),
      dryRun_(dryRun),
      reportLate_(std::move(reportLate)),
      tell_(std::move(tell)) {
    // The window's events go on while a group of saves waits for the disk.
    group_->SetWhileWaiting([&form] {
        // form is captured by reference and must outlive the group.
        if (form.DoEvents) form.DoEvents();
    });
}

void RowSaves::Save(const std::shared_ptr<excelfile::Workbook>& workbook, long long row, const std::string& path) {
    excelfile::Workbook& saved = excelfile::Need(workbook);
    if (dryRun_) {
        saved.CheckSave();
        return Checked(row, path);
    }
    MakeRoom();
    saved.SaveInto(*group_, Done(row, path, workbook));
    // Marks the row so RowOver keeps its ending; the ending itself comes from Done when the group
    // commits.
    handedOn_[row] = true;
}

void RowSaves::MakeRoom() {
    if (group_->Full()) group_->Commit();
}

void RowSaves::TakeHeld(HeldSave& held, long long row, const std::string& path) {
    handedOn_[row] = true;
    // TellTo may run Done at once when the held save has already ended.
    held.TellTo(Done(row, path, held.Workbook()));
    group_->Absorb(held.Group());
}

void RowSaves::Checked(long long row, const std::string& path) {
    finished_[row] = {path, RowResult::Changed, "", {}};
    handedOn_[row] = true;
}

excelfile::SaveDone RowSaves::Done(long long row, const std::string& path,
                                   const std::shared_ptr<excelfile::Workbook>& workbook) {
    // The workbook is held until its save has ended, to tell what the save noted.
    return [this, row, path, workbook](const Failure* failure) {
        if (failure && reportLate_) reportLate_(row, path, *failure);
        RowEnding& ending = finished_[row];
        ending = {path, failure ? RowResult::NotChanged : RowResult::Changed, failure ? failure->what() : "", {}};
        if (!failure) {
            try {
                ending.notes = workbook->SaveNotes();
            } catch (...) {
                ending.notes.clear();  // the save is done; only its notes are not known
            }
        }
    };
}

void RowSaves::AlreadyPresent(long long row, const std::string& path) {
    finished_[row] = {path, RowResult::AlreadyPresent, "", {}};
    handedOn_[row] = true;
}

void RowSaves::ListedTwice(long long row, const std::string& path, long long firstRow) {
    finished_[row] = {path, RowResult::ListedTwice, "", {}, firstRow};
    handedOn_[row] = true;
}

void RowSaves::RowOver(long long row, const std::string& path, const std::string& reason) {
    // A handed-on row has or will get its ending elsewhere, so the reason is used only otherwise.
    if (!handedOn_.count(row)) finished_[row] = {path, RowResult::NotChanged, reason, {}};
    handedOn_.erase(row);
    toTell_.push_back(row);
    TellFinishedRows();
}

void RowSaves::Finish() {
    // Committing runs each pending save's Done, filling the endings TellFinishedRows waits for.
    group_->Commit();
    TellFinishedRows();
}

void RowSaves::TellFinishedRows() {
    while (!toTell_.empty()) {
        const auto next = finished_.find(toTell_.front());
        // The front row's ending is not known yet, so later rows wait too: with rows 3 and 4 over
        // and 3's save pending, neither is told until it commits.
        if (next == finished_.end()) return;
        const long long number = next->first;
        const RowEnding ending = std::move(next->second);
        finished_.erase(next);
        toTell_.pop_front();
        if (tell_) tell_(number, ending);
    }
}

}  // namespace tolvarin
