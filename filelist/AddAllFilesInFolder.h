#pragma once
#include <string>

#include "base/AppContext.h"

namespace tolvarin {

constexpr const char* kPushButton6Location = "in Pellquist2021/08/31.Form1.PushButton6_Click ";

// "Add All Excel File(s) In Folder".
void PushButton6_Click(AppContext& form);

// Appends every file below the folder (the folder included) whose name matches the
// wildcard pattern, as the button and a dropped folder do. Failures of single files
// or folders are reported under the location given.
void AddFolderFiles(AppContext& form, const std::string& folder, const std::string& pattern,
                    const std::string& location);

}  // namespace tolvarin
