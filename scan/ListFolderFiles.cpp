/*
 * Lists the bare names of a folder's files that match a pattern and sets aside those whose full
 * path is too long. A missing trailing separator is added, and matches that are not existing files
 * are dropped.
 */
#include "scan/AddFolder.h"

#include "platform/fs/FileSystem.h"

namespace tolvarin {

std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern) {
    std::set<std::string> tooLong;
    return ListFolderFiles(folder, pattern, tooLong);
}

std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern,
                                         std::set<std::string>& tooLong) {
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != fs::kSeparator) prefix += fs::kSeparator;
    std::vector<std::string> names;
    names.reserve(100);
    for (auto& name : fs::Current().MatchingFileNames(prefix, pattern)) {
        const std::string path = prefix + name;
        // Too-long names are set aside before the existence test, which such a path would fail
        // without a word.
        if (!FitsPathLimit(path)) tooLong.insert(std::move(name));
        else if (IsExistingFile(path)) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace tolvarin
