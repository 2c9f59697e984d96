/*
 * Finds, by file identity, which rows of a list repeat an earlier row's workbook, and words the
 * reason a repeated row gives, pointing back to its first row.
 */
#include "batch/ListedTwice.h"

#include <map>

#include "platform/fs/FileSystem.h"

namespace tolvarin {

std::vector<long long> FirstRowsOfSameFile(const std::vector<std::string>& paths) {
    std::vector<long long> firstRows(paths.size(), 0);
    std::map<fs::FileIdentity, long long> firstRowOf;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        fs::FileIdentity identity;
        try {
            identity = fs::Current().Identity(paths[i]);
        } catch (const Failure&) {
            // A path with no identity keeps 0 and stays out of the map, so no later row can point
            // to it.
            continue;
        }
        // emplace keeps the earliest row, so three paths to one file give {0, 1, 1}.
        const auto [first, isNew] = firstRowOf.emplace(identity, static_cast<long long>(i) + 1);
        if (!isNew) firstRows[i] = first->second;
    }
    return firstRows;
}

std::string ListedTwiceReason(long long firstRow, bool firstChanged, bool dryRun) {
    const std::string row = "(row " + std::to_string(firstRow) + ")";
    if (!firstChanged) return std::string(kListedTwicePrefix) + "see row " + std::to_string(firstRow);
    return std::string(kListedTwicePrefix) + (dryRun ? "would change once " : "changed once ") + row;
}

}  // namespace tolvarin
