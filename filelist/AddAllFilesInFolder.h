#pragma once
#include <string>

#include "base/AppContext.h"
#include "base/ProcedureLocation.h"
#include "scan/SkippedEntries.h"

namespace tolvarin {

inline const std::string kPushButton6Location = ProcedureLocation("Form1", "PushButton6_Click");

// "Add All Excel File(s) In Folder". What it found but could not add is named in
// one message at the end.
void PushButton6_Click(AppContext& form);
// The same, telling skipped of each such entry instead.
void PushButton6_Click(AppContext& form, SkippedEntries& skipped);

// Appends every file below the folder (the folder included) whose name matches the
// wildcard pattern, as the button and a dropped folder do. Failures of single files
// or folders are reported under the location given. Files it would add but whose
// paths are too long for the system to open, and folders past the path limit it
// could not read, are named in one message at the end.
void AddFolderFiles(AppContext& form, const std::string& folder, const std::string& pattern,
                    const std::string& location);
// The same, telling skipped of each such entry instead.
void AddFolderFiles(AppContext& form, const std::string& folder, const std::string& pattern,
                    const std::string& location, SkippedEntries& skipped);

}  // namespace tolvarin
