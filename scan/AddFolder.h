#pragma once
// The folder-scanning module: choosing a folder and walking a folder tree.
//
// A folder collection is an ordered list of folder paths, each ending with the
// separator "/"; the scan extends the caller's collection in place, level by level.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/AppContext.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Controls.h"
#include "scan/SkippedEntries.h"

namespace tolvarin {

using FolderCollection = std::vector<std::string>;

// What one scan knows besides its folder collection, kept for the walk past the
// path limit: the folders descended into, by where they really are, and by entry
// of the collection the names of its subfolders whose paths are too long for the
// platform to take (such folders never join the collection).
struct FolderScan {
    std::set<fs::FileIdentity> descended;
    std::map<std::string, std::set<std::string>> longSubfolders;
};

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
// The same, noting in scan what the walk past the path limit needs.
void GetSubDirectories2016(AppContext& form, FolderCollection& folders, bool recurse, FolderScan& scan);

// The bare names of the files in folder that match the wildcard pattern, hidden
// files included, in listing order; empty when none match. Failures of the
// listing rise to the caller.
std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern);
// The same; matching names whose paths are too long for the platform to take are
// left out and put in tooLong.
std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern,
                                         std::set<std::string>& tooLong);

// Which file a caller would list, by its bare name and attribute value.
using FileFilter = std::function<bool(const std::string& name, int attributes)>;

// For an entry of a scanned collection holding files (longFiles, from
// ListFolderFiles) or subfolders (from the scan) whose paths are too long to be
// listed: walks from there by descriptors, with the scan's rules for folders
// (names, attribute values, no folder descended twice), and tells skipped of each
// of those files and each file below those subfolders that matches the pattern
// and that wouldList takes, and of every folder that could not be read. Lets
// pending window events run once for each folder. Throws when the entry itself
// cannot be listed.
void WalkPastPathLimit(AppContext& form, const std::string& entry, const std::string& pattern, FolderScan& scan,
                       const std::set<std::string>& longFiles, const FileFilter& wouldList, SkippedEntries& skipped);

// True when the platform takes the path (its length, NUL included, within the limit).
bool FitsPathLimit(const std::string& path);

// True when a folder's name passes the scan's name rules.
bool IsKeptFolderName(const std::string& name);

// True when a folder's attribute value passes the scan's test (the root always does).
bool PassesFolderAttributeTest(int attributes);

// True when the path is a folder; False when it is not or cannot be read.
bool IsFolderPath(const std::string& path);

// True when the path is an existing file (never a folder); never fails.
bool IsExistingFile(const std::string& path);

// True when a folder name holds a character the later steps cannot carry: a
// control character (below 32, or 127 to 159) or bytes that are not UTF-8.
bool HasUnsafeNameChars(const std::string& name);

}  // namespace tolvarin
