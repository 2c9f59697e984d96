#pragma once
// The folder an export writes into. Each file's new content goes to a hidden file
// beside it; once all of them are written they reach the disk together, and only
// then does each take its name at once: a reader sees the old file or the new one,
// never part of either. A file there already passes its permissions on; a
// read-only one is refused.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvarin::cli {

// Why the export stopped; files already written stay, each complete.
struct Stop {
    std::string why;
};

// A file of the export's name found in the folder before the export began.
struct ExistingFile {
    bool readOnly = false;
    unsigned mode = 0;  // its permissions, where the system has them
    unsigned owner = 0, group = 0;
};

// The refusal for read-only files among the export's, naming them.
std::string ReadOnlyRefusal(const std::vector<std::string>& paths);

class ExportFolder {
public:
    // Makes the folder when missing and opens it. Throws Stop.
    explicit ExportFolder(const std::string& folder);
    // Removes the hidden files of contents not put in place.
    ~ExportFolder();
    ExportFolder(const ExportFolder&) = delete;
    ExportFolder& operator=(const ExportFolder&) = delete;

    // Whether this run made the folder, and so whether it can hold files yet.
    bool Made() const { return made_; }
    // The path of a file in the folder as messages and the listing show it.
    std::string PathOf(const std::string& name) const;
    // A regular file of that name in the folder (a link is not followed), or nothing.
    std::optional<ExistingFile> Existing(const std::string& name) const;
    // Writes the new content of name to a hidden file. Throws Stop.
    void Write(const std::string& name, const std::string& bytes, const std::optional<ExistingFile>& existing);
    // Every file written reaches the disk, then each takes its name in the order
    // written; `placed` hears of each. Throws Stop.
    void PutInPlace(const std::function<void(const std::string& name)>& placed);
    // The names themselves reach the disk. Throws Stop.
    void Flush();

private:
    struct Pending {
        std::string temporary, name;
    };
    std::string path_;
    bool made_ = false;
    int folder_ = -1;
    std::deque<Pending> pending_;  // written, not yet in place
};

}  // namespace tolvarin::cli
