#pragma once
// Saving a workbook without ever leaving it half written: the new content goes to
// a file beside the original, is flushed to the disk and then renamed over it,
// keeping the original's permissions. Any failure before the rename removes the
// new file and leaves the original exactly as it was.
#include <cstdio>
#include <functional>
#include <string>

namespace tolvarin::excelfile {

// write puts the whole new content into the file it is given and throws Failure
// when it cannot. Throws Failure naming path when the save does not complete.
void SaveBeside(const std::string& path, const std::function<void(std::FILE*)>& write);

// Tests make a save fail at a chosen moment: the hook runs after the new content
// is written and before it is flushed and renamed; a throw there fails the save.
void SetSaveFaultForTesting(std::function<void(const std::string& temporaryPath)> hook);

}  // namespace tolvarin::excelfile
