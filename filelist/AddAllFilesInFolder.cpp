/*
 * Adds to the file list every file that matches a pattern in a folder and all folders below it.
 * The button asks for an extension and a folder, remembering both in the settings for next time,
 * and shows the busy pointer while the add runs. The add puts all folders in one collection, lists
 * each folder, and skips names starting with "~" and files whose attributes are exactly hidden
 * plus archive. Entries past the path limit go to WalkPastPathLimit, which applies the same rules.
 * Whatever is skipped reaches the sink through AsRows; the overloads without a sink gather it into
 * one message at the end.
 */
#include "filelist/AddAllFilesInFolder.h"

#include <optional>

#include "base/ErrorReport.h"
#include "filelist/PathSeparators.h"
#include "filelist/SkippedSummary.h"
#include "platform/fs/FileSystem.h"
#include "scan/AddFolder.h"

namespace tolvarin {

namespace {

const char* const kExtensionPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)";

// A hidden, writable file: what lock files of open workbooks look like.
constexpr int kHiddenArchive = fs::kHidden | fs::kArchive;  // 34

// The rules of step 126 and step 132 that a name and an attribute value decide.
bool WouldAdd(const std::string& name, int attributes) { return name.front() != '~' && attributes != kHiddenArchive; }

// Skipped entries with the separators the rows get.
class AsRows : public SkippedEntries {
public:
    // Forwards each skipped entry to another sink. The wrapped sink must outlive this object.
    explicit AsRows(SkippedEntries& next) : next_(next) {}
    void Skipped(const std::string& path, const std::string& why) override {
        // Skipped paths get the same separator clean-up as added rows, so both read alike.
        next_.Skipped(CollapseDoubleBackslashes(path), why);
    }

private:
    SkippedEntries& next_;
};

}  // namespace

void PushButton6_Click(AppContext& form) {
    SkippedSummary skipped;
    // The summary is shown only after the whole click is over, so there is one message per click.
    PushButton6_Click(form, skipped);
    skipped.Show(*form.Prompts);
}

void PushButton6_Click(AppContext& form, SkippedEntries& skipped) {
    Steps steps(form, kPushButton6Location);

    std::string extension;
    steps.Run(100, [&] {
        // The first time, the box offers "xls"; after that, the last extension given. A cancelled
        // or blank answer is not saved and ends the click.
        extension = form.Prompts->InputBox(kExtensionPrompt, "", form.Settings->Get("Extension", "xls"));
        if (!extension.empty()) form.Settings->Save("Extension", extension);
    });
    if (extension.empty()) return;  // 102

    std::string picked;
    steps.Run(104, [&] {
        // The dialog starts in the last folder picked; an empty result means no folder was chosen.
        picked = PickFolder(*form.FolderDialog, "Please select folder:", form.Settings->Get("LastFolder", ""));
    });
    if (picked.empty()) return;  // 106

    std::string lastFolder;
    steps.Run(333, [&] { lastFolder = picked; });
    // The folder is remembered only once one was actually picked.
    steps.Run(334, [&] { form.Settings->Save("LastFolder", lastFolder); });

    steps.Run(112, [&] { form.Pointer->SetMousePointer(ui::kPointerBusy); });
    // "xls" becomes "*.xls", and "*" becomes "*.*".
    AddFolderFiles(form, picked, "*." + extension, kPushButton6Location, skipped);
    steps.Run(136, [&] { form.Pointer->SetMousePointer(ui::kPointerDefault); });
}

void AddFolderFiles(AppContext& form, const std::string& folder, const std::string& pattern,
                    const std::string& location) {
    SkippedSummary skipped;
    AddFolderFiles(form, folder, pattern, location, skipped);
    skipped.Show(*form.Prompts);
}

void AddFolderFiles(AppContext& form, const std::string& folder, const std::string& pattern,
                    const std::string& location, SkippedEntries& skipped) {
    Steps steps(form, location);
    AsRows skippedAsRows(skipped);

    FolderCollection folders;
    FolderScan scan;
    // The starting folder is stored with a trailing separator, and the loop drops the last
    // character of each entry before listing it.
    steps.Run(114, [&] { folders.push_back(folder + fs::kSeparator); });
    steps.Run(116, [&] { GetSubDirectories2016(form, folders, true, scan); });

    for (const auto& entry : folders) {  // 118
        std::string current = entry;
        // For example, "C:\Data\" becomes "C:\Data".
        steps.Run(120, [&] { current.pop_back(); });

        // A folder whose listing failed has no names of its own.
        std::vector<std::string> names;
        std::set<std::string> longNames;
        // Names whose full path would be past the limit are collected in longNames and handled
        // after this loop.
        steps.Run(122, [&] { names = ListFolderFiles(current, pattern, longNames); });

        for (const auto& name : names) {  // 124
            // Names starting with "~" are never added, since lock files of open workbooks start
            // that way.
            if (name.front() == '~') continue;  // 126
            std::string path;
            // Joining can double a separator, for example after a root folder, and the add
            // collapses it again.
            steps.Run(128, [&] { path = current + fs::kSeparator + name; });
            // The file is added only if its attributes can still be read and are not exactly 34. A
            // hidden, archived, read-only file (35) is still added.
            if (steps.Test(132, [&] {
                    const std::optional<int> attributes = fs::Current().ExistingFileAttributes(path);
                    return attributes && *attributes != kHiddenArchive;
                })) {
                steps.Run(132, [&] { form.ListView1->Add(CollapseDoubleBackslashes(path)); });
            }
        }  // 134

        // What the folder holds past the path limit is named, not added: no later
        // step could open it by its path. Found as part of the folder's listing.
        if (!longNames.empty() || scan.longSubfolders.count(entry) > 0) {
            // This runs under the listing's step number, so its failures are reported as part of
            // that folder's listing.
            steps.Run(122, [&] { WalkPastPathLimit(form, entry, pattern, scan, longNames, WouldAdd, skippedAsRows); });
        }
    }
}

}  // namespace tolvarin
