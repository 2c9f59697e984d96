#pragma once
// The folder-scanning module: choosing a folder and walking a folder tree.
//
// A folder collection is an ordered list of folder paths, each ending with the
// separator "/"; the scan extends the caller's collection in place, level by level.
#include <string>
#include <vector>

#include "base/AppContext.h"
#include "platform/ui/Controls.h"

namespace tolvarin {

using FolderCollection = std::vector<std::string>;

constexpr const char* kGetSubDirectoriesLocation = "in Drossmark2021/08/31.AddFolder.GetSubDirectories2016 ";

// Lets the user choose a folder. Returns its full path, without a trailing
// separator unless it is the root "/", or "" on cancel.
std::string PickFolder(ui::FolderDialog& dialog, const std::string& title, const std::string& startFolder);

// Appends to folders every folder below its entries (only the direct subfolders
// when recurse is false): first all of the first level, grouped by parent, then
// all of the second, and so on. Skips folders whose attributes are exactly 22 or
// 1046 and names with control characters; a folder whose subfolders cannot be
// listed for want of permission or because it vanished drops out, a start folder
// included. A folder reached through a symbolic link is listed, but no folder is
// descended into twice. Lets pending window events run (form.DoEvents) as it goes;
// other failures are reported under kGetSubDirectoriesLocation and never rise.
void GetSubDirectories2016(AppContext& form, FolderCollection& folders, bool recurse);

// The bare names of the files in folder that match the wildcard pattern, hidden
// files included, in listing order; empty when none match. Failures of the
// listing rise to the caller.
std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern);

// True when the path is a folder; False when it is not or cannot be read.
bool IsFolderPath(const std::string& path);

// True when the path is an existing file (never a folder); never fails.
bool IsExistingFile(const std::string& path);

// True when a folder name holds a character the later steps cannot carry: a
// control character (below 32, or 127 to 159) or bytes that are not UTF-8.
bool HasUnsafeNameChars(const std::string& name);

}  // namespace tolvarin
