#pragma once
// What a save does the same way on every system: the moments tests interfere at,
// and the refusals whose words do not depend on how the file system says them.
#include <string>

#include "platform/Failure.h"
#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/SafeSave.h"

namespace tolvarin::excelfile {

// Every file Tolvarin leaves in a folder, even for a moment, begins with this.
constexpr const char* kHiddenPrefix = ".~tolvarin-";

// No right of the user's, nor any mode of the file, would let it be written: saying
// so spares the user from looking at permissions.
constexpr const char* kReadOnlyFileSystem = "the file system it is on is mounted read-only";

// Calls the hook a test set with SetSaveFaultForTesting, if any.
void Interfere(SaveMoment moment, int descriptor);

Failure CopyNameTaken(const std::string& copyPath, const std::string& originalPath);
Failure ReadOnlyFileRefusal(const std::string& path);
Failure HardLinksRefusal(const std::string& path, unsigned long names);

}  // namespace tolvarin::excelfile
