// The part of a tree that cannot be named by path: found by descriptors, so that
// nothing in it is left out without a word, and told as skipped, since the list
// and every later step name files by their paths.
#include "platform/fs/FileSystem.h"
#include "scan/AddFolder.h"

namespace tolvarin {

namespace {

std::string TooLongWhy(const std::string& path) {
    return "its path is " + std::to_string(path.size()) + " bytes long; this system opens paths of at most " +
           std::to_string(fs::PathLimit() - 1) + " bytes";
}

// The scan's folder rules and the caller's file rule from one entry of the
// collection on. In the entry itself only the names the path walk could not take
// are the walk's; below them every path is too long.
class PastPathLimit : public fs::TreeVisitor {
public:
    PastPathLimit(AppContext& form, const std::string& entry, FolderScan& scan, const std::set<std::string>& longFiles,
                  const FileFilter& wouldList, SkippedEntries& skipped)
        : form_(form),
          entry_(fs::WithoutTrailingSeparators(entry)),
          scan_(scan),
          longFiles_(longFiles),
          longSubfolders_(scan.longSubfolders[entry]),
          wouldList_(wouldList),
          skipped_(skipped) {}

    Visit Folder(const fs::WalkedEntry& folder, const fs::FileIdentity& identity) override {
        form_.DoEvents();
        if (IsInEntry(folder) && longSubfolders_.count(folder.name) == 0) return Visit::Skip;
        if (!IsKeptFolderName(folder.name) || !PassesFolderAttributeTest(folder.attributes)) return Visit::Skip;
        return scan_.descended.insert(identity).second ? Visit::FilesAndSubfolders : Visit::FilesOnly;
    }

    void File(const fs::WalkedEntry& file) override {
        if (IsInEntry(file) && longFiles_.count(file.name) == 0) return;
        if (!wouldList_(file.name, file.attributes)) return;
        skipped_.Skipped(file.path, TooLongWhy(file.path));
    }

    void Unreadable(const std::string& path, const std::string& why) override {
        skipped_.Skipped(path, "it could not be read: " + why);
    }

private:
    // The walk's paths begin with the entry, without its trailing separators.
    bool IsInEntry(const fs::WalkedEntry& met) const { return met.path.size() <= entry_.size() + 1 + met.name.size(); }

    AppContext& form_;
    std::string entry_;
    FolderScan& scan_;
    const std::set<std::string>& longFiles_;
    const std::set<std::string>& longSubfolders_;
    const FileFilter& wouldList_;
    SkippedEntries& skipped_;
};

}  // namespace

void WalkPastPathLimit(AppContext& form, const std::string& entry, const std::string& pattern, FolderScan& scan,
                       const std::set<std::string>& longFiles, const FileFilter& wouldList, SkippedEntries& skipped) {
    PastPathLimit visitor(form, entry, scan, longFiles, wouldList, skipped);
    fs::Current().WalkBelow(entry, pattern, visitor);
}

}  // namespace tolvarin
