/*
 * Looks beside each workbook for a file named after it by either of two lock-file patterns, and
 * reports the first that exists.
 */
#include "platform/excelfile/LockFiles.h"

#include <windows.h>

#include "platform/excelfile/text/WidePaths.h"

namespace tolvarin::excelfile {

// Through the UTF-16 calls, so that the lock files of workbooks named in any
// script are seen.
std::optional<std::string> FindLockFile(const std::string& workbookPath) {
    const std::size_t slash = workbookPath.find_last_of("\\/");
    // With no separator the folder is empty and the name is the whole path.
    const std::string folder = slash == std::string::npos ? "" : workbookPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? workbookPath : workbookPath.substr(slash + 1);
    for (const std::string& lockName : {"~$" + name, ".~lock." + name + "#"}) {
        const std::string lock = folder + lockName;
        // Any attributes mean something by that name exists, a folder included; the first pattern
        // found wins.
        if (::GetFileAttributesW(text::LongPath(lock).c_str()) != INVALID_FILE_ATTRIBUTES) return lock;
    }
    return std::nullopt;
}

std::vector<std::optional<std::string>> FindLockFiles(const std::vector<std::string>& workbookPaths) {
    std::vector<std::optional<std::string>> found;
    found.reserve(workbookPaths.size());
    // One entry per workbook, in the same order, nullopt where neither name exists.
    for (const std::string& path : workbookPaths) found.push_back(FindLockFile(path));
    return found;
}

}  // namespace tolvarin::excelfile
