#pragma once
// A workbook the list names more than once is worked on at its first row only:
// a second transfer would give it a second module of the same name's procedures.
// Rows are told apart by the file their path leads to, not by the path's text, so
// that "a/../b.xls" and a link to b.xls are b.xls.
#include <string>
#include <vector>

namespace tolvarin {

// For each path, 0 when no earlier path leads to its file, else the 1-based place
// of the first that does. A path that leads to no file is never a repetition: its
// row fails as it would alone. Taken before any row is worked on, as a save in
// place may give the file a new identity.
std::vector<long long> FirstRowsOfSameFile(const std::vector<std::string>& paths);

constexpr const char* kListedTwicePrefix = "listed twice: ";

// The outcome of a later row of a file, its first row being firstRow.
std::string ListedTwiceReason(long long firstRow, bool firstChanged, bool dryRun);

}  // namespace tolvarin
