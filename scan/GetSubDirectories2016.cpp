#include "base/ErrorReport.h"
#include "platform/Failure.h"
#include "platform/fs/FileSystem.h"
#include "scan/AddFolder.h"

namespace tolvarin {

namespace {

bool PassesAttributeTest(const std::string& folder) {
    return fs::IsRootFolder(folder) || PassesFolderAttributeTest(fs::Current().Attributes(folder));
}

// True the first time a scan meets this folder; a folder that cannot be
// identified is left to the listing, which then fails on its own.
bool FirstDescent(FolderScan& scan, const std::string& folder) {
    try {
        return scan.descended.insert(fs::Current().FolderIdentity(folder)).second;
    } catch (...) {
        return true;
    }
}

void Scan(AppContext& form, FolderCollection& folders, bool recurse, FolderScan& scan) {
    Steps steps(form, kGetSubDirectoriesLocation);
    fs::FileSystem* fileSystem = nullptr;
    steps.Run(100, [&] { fileSystem = &fs::Current(); });
    if (!fileSystem) return;

    FolderCollection found;
    steps.Run(104, [&] { found.clear(); });

    // Step 106: entries may drop out while we go, so walk by index.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string current = folders[i];
        if (!IsFolderPath(current)) continue;                 // 108
        if (current.size() >= fs::PathLimit()) continue;      // 110
        steps.Run(114, [&] { form.DoEvents(); });
        if (!steps.Test(116, [&] { return PassesAttributeTest(current); })) continue;
        if (!FirstDescent(scan, current)) continue;

        // Steps 118 to 136, with the per-folder failure rule of step 138.
        try {
            fileSystem->ForEachSubFolder(current, [&](const std::string& name) {
                form.DoEvents();
                if (!IsKeptFolderName(name)) return;
                std::string entry = current + name + fs::kSeparator;
                // A path the platform cannot take would fail every later test without
                // a word; the walk past the path limit reaches such folders instead.
                if (FitsPathLimit(entry)) found.push_back(std::move(entry));
                else scan.longSubfolders[current].insert(name);
            });
        } catch (const Failure& failure) {
            if (failure.Kind() == FailureKind::NoPermission || failure.Kind() == FailureKind::PathNotFound) {
                // Steps 140 to 148: the first equal entry leaves the collection and
                // the walk goes on with the entry after the current one.
                for (std::size_t k = 0; k < folders.size(); ++k) {
                    if (folders[k] == current) {
                        folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(k));
                        if (k <= i) --i;
                        break;
                    }
                }
            }
        } catch (...) {
            // Any other listing failure only ends this folder's listing.
        }
    }

    if (recurse && !found.empty()) {
        steps.Run(150, [&] { Scan(form, found, true, scan); });
    }

    // Steps 152 to 160: the final pass.
    for (const auto& entry : found) {
        steps.Run(154, [&] { form.DoEvents(); });
        bool keep = false;
        if (steps.Test(156, [&] { return IsFolderPath(entry) && PassesAttributeTest(entry); })) keep = true;
        if (keep) steps.Run(158, [&] { folders.push_back(entry); });
    }
}

}  // namespace

void GetSubDirectories2016(AppContext& form, FolderCollection& folders, bool recurse) {
    FolderScan scan;
    Scan(form, folders, recurse, scan);
}

void GetSubDirectories2016(AppContext& form, FolderCollection& folders, bool recurse, FolderScan& scan) {
    Scan(form, folders, recurse, scan);
}

}  // namespace tolvarin
