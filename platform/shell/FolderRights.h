#pragma once
// What the user may do in a folder, and folders of their own, as each system has it.
#include <optional>
#include <string>

namespace tolvarin::shell {

// The user's own rights, not the administrator's nor the folder's owner's: whether
// they may make and replace files in folder.
bool UserMayChangeFilesIn(const std::string& folder);

// Makes a new, empty folder of a name no other has, in parent, its name beginning
// with prefix; its path, or nothing when none can be made.
std::optional<std::string> MakeFreshFolder(const std::string& parent, const std::string& prefix);

}  // namespace tolvarin::shell
