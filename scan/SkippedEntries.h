#pragma once
// Where a folder scan tells of what it found but could not list, and why: files
// whose paths the system cannot open and folders it could not read.
#include <string>

namespace tolvarin {

class SkippedEntries {
public:
    virtual ~SkippedEntries() = default;
    // path is the entry's full path (a folder's ends with the separator); why is a
    // short clause ("its path is ... bytes long; ...").
    virtual void Skipped(const std::string& path, const std::string& why) = 0;
};

}  // namespace tolvarin
