#include "app/RowStatus.h"

namespace tolvarin {

namespace {

// The caption the list's one column has carried from the start.
constexpr const char* kListCaption = "Excel File(s)";

}  // namespace

ui::RowStatus RowStatusOf(const RowOutcome& row, bool dryRun) {
    using ui::RowOutcomeKind;
    if (row.firstRow != 0) return {RowOutcomeKind::ListedTwice, row.reason};
    if (row.changed) {
        std::string text = dryRun ? "Would change" : "Changed";
        if (!row.savedAs.empty()) text += dryRun ? ": would be saved as " + row.savedAs : ": saved as " + row.savedAs;
        return {RowOutcomeKind::Changed, text};
    }
    if (row.alreadyPresent)
        return {RowOutcomeKind::AlreadyPresent,
                row.presentIn.empty() ? "Already present" : "Already present in " + row.presentIn};
    return {RowOutcomeKind::NotChanged, "Not changed: " + (row.reason.empty() ? std::string("not saved") : row.reason)};
}

std::string ListHeaderCaption(int rows) {
    if (rows <= 0) return kListCaption;
    return std::string(kListCaption) + " (" + std::to_string(rows) + ")";
}

void ClearRowStatuses(ui::ListView& list) {
    for (int row = 1; row <= list.Count(); ++row)
        if (list.Status(row).kind != ui::RowOutcomeKind::None) list.SetStatus(row, {});
}

void ShowRunStatuses(ui::ListView& list, const BatchOutcome& outcome, const std::vector<bool>& rowsTold) {
    if (!outcome.ran) return;
    const auto show = [&](const RowOutcome& row) {
        if (row.row >= 1 && row.row <= list.Count()) list.SetStatus(static_cast<int>(row.row), RowStatusOf(row, outcome.dryRun));
    };
    // A row refused for its format and then saved as a copy at the end was told of
    // as not changed.
    for (const RowOutcome& row : outcome.copiedRows) show(row);
    for (const RowOutcome& row : outcome.presentInCopyRows) show(row);
    for (const RowOutcome& row : outcome.notChangedRows) show(row);
    // A later row of a workbook was told before its first row's copy was saved.
    for (const RowOutcome& row : outcome.listedTwiceRows) show(row);
    if (outcome.notReached <= 0) return;
    for (int row = 1; row <= list.Count(); ++row)
        if (static_cast<std::size_t>(row) >= rowsTold.size() || !rowsTold[static_cast<std::size_t>(row)])
            list.SetStatus(row, {ui::RowOutcomeKind::NotReached, kNotReachedStatus});
}

}  // namespace tolvarin
