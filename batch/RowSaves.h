#pragma once
// The saves of a run's rows, made durable together: each row's workbook is written
// and checked at its step 122, several rows' files reach the disk with one flush,
// and a row is told as changed only once its workbook is there. Rows are told in
// the order they were worked through, each after its row is over.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/AppContext.h"

namespace tolvarin {

// How a row ended.
enum class RowResult {
    Changed,         // its workbook holds the macro on the disk (in a dry run: would)
    NotChanged,      // a failure kept the workbook as it was
    AlreadyPresent,  // its workbook held the macro already and was left alone
    ListedTwice,     // an earlier row of the run names the same workbook; this one was left alone
};

// How a row ended, as it is told.
struct RowEnding {
    std::string path;
    RowResult result = RowResult::NotChanged;
    std::string reason;               // why its workbook was not changed ("" otherwise)
    std::vector<std::string> notes;   // what its save changed beyond what was asked
    long long firstRow = 0;           // listed twice: the earlier row that worked on its workbook
};

// Where the work of a row hands its save (step 122).
class SaveHandOff {
public:
    virtual ~SaveHandOff() = default;
    virtual void Save(const std::shared_ptr<excelfile::Workbook>& workbook, long long row, const std::string& path) = 0;
    virtual void AlreadyPresent(long long row, const std::string& path) = 0;
};

// A row's save written and checked ahead of its turn, waiting in a group that puts
// nothing in place. How it ends is told to the run once the run has taken it over:
// an end told before that (a save with nothing to write ends at once) waits for it.
class HeldSave {
public:
    HeldSave(std::shared_ptr<excelfile::SaveGroup> group, std::shared_ptr<excelfile::Workbook> workbook);
    excelfile::SaveGroup& Group() { return *group_; }
    const std::shared_ptr<excelfile::Workbook>& Workbook() const { return workbook_; }
    // For the workbook's SaveInto.
    excelfile::SaveDone Done() const;
    // From now on the end goes to tell.
    void TellTo(excelfile::SaveDone tell);

private:
    struct End {
        bool ended = false;
        std::optional<Failure> failure;
        excelfile::SaveDone tell;
    };
    std::shared_ptr<excelfile::SaveGroup> group_;
    std::shared_ptr<excelfile::Workbook> workbook_;
    std::shared_ptr<End> end_ = std::make_shared<End>();
};

class RowSaves : public SaveHandOff {
public:
    using Tell = std::function<void(long long row, const RowEnding& ending)>;
    // Reports, as the row's step 122, a failure found when its save was committed,
    // which may be after later rows have begun.
    using ReportLate = std::function<void(long long row, const std::string& path, const Failure& failure)>;

    // dryRun: a save is only checked, nothing is written.
    RowSaves(AppContext& form, ReportLate reportLate, Tell tell, bool dryRun = false);

    // Step 122 for the row: the save is handed on. A failure found now is thrown
    // (the step reports it); one found when the group commits is reported then,
    // as step 122. In a dry run the save is checked and the row counts as changed.
    void Save(const std::shared_ptr<excelfile::Workbook>& workbook, long long row, const std::string& path) override;
    // The row's workbook held the macro already: nothing to save.
    void AlreadyPresent(long long row, const std::string& path) override;

    // The parts of Save, for a save made ahead on another thread and taken in its
    // row's turn. Before it, a full group commits; then either the save, held, joins
    // the group, or (in a dry run) the save was checked and the row counts as changed.
    void MakeRoom();
    void TakeHeld(HeldSave& held, long long row, const std::string& path);
    void Checked(long long row, const std::string& path);
    // An earlier row, firstRow, names the same workbook: the row does nothing.
    void ListedTwice(long long row, const std::string& path, long long firstRow);
    // The row is over; one whose save was not handed on counts as not changed, for
    // the reason given.
    void RowOver(long long row, const std::string& path, const std::string& reason);
    // Every save still pending is committed and every row told.
    void Finish();

private:
    void TellFinishedRows();
    excelfile::SaveDone Done(long long row, const std::string& path, const std::shared_ptr<excelfile::Workbook>& workbook);

    std::shared_ptr<excelfile::SaveGroup> group_;
    bool dryRun_ = false;
    ReportLate reportLate_;
    Tell tell_;
    std::map<long long, RowEnding> finished_;
    std::map<long long, bool> handedOn_;
    std::deque<long long> toTell_;  // rows over and not yet told, in the order they were worked through
};

}  // namespace tolvarin
