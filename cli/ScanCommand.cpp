// tolvarin-cli scan: the rows "Add All Excel File(s) In Folder" would add.
#include <filesystem>
#include <iostream>

#include "cli/Command.h"
#include "cli/ConsoleContext.h"
#include "filelist/AddAllFilesInFolder.h"
#include "scan/AddFolder.h"

namespace tolvarin::cli {

namespace {

// The folder dialog answered from the command line.
class GivenFolder : public ui::FolderDialog {
public:
    explicit GivenFolder(std::string folder) : folder_(std::move(folder)) {}
    std::string Browse(const std::string&, const std::string&) override { return folder_; }

private:
    std::string folder_;
};

// One line on standard error for each file or folder found but not listed.
class SkippedLines : public SkippedEntries {
public:
    long long count = 0;
    void Skipped(const std::string& path, const std::string& why) override {
        ++count;
        std::cerr << "not listed: " << path << ": " << why << "\n";
    }
};

int RunScan(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return UsageError("scan takes FOLDER [EXTENSION]");
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(args[0], ec);
    if (ec) folder = args[0];
    const std::string picked = folder.lexically_normal().string();
    if (!IsFolderPath(picked)) {
        std::cerr << "tolvarin-cli: not a folder: " << args[0] << "\n";
        return 1;
    }

    ConsoleContext console;
    console.settings.Save("Extension", args.size() > 1 ? args[1] : "xls");
    GivenFolder dialog(picked);
    console.form.FolderDialog = &dialog;

    SkippedLines skipped;
    PushButton6_Click(console.form, skipped);

    for (const auto& row : console.list.Rows()) std::cout << row << "\n";
    return console.failures.count == 0 && skipped.count == 0 ? 0 : 1;
}

const CommandRegistration registration({
    "scan",
    "FOLDER [EXTENSION]",
    "Print the files \"Add All Excel File(s) In Folder\" would add (extension default xls). A file it would add "
    "but whose path is too long for the system to open, or a folder it could not read, gives a line \"not listed: "
    "PATH: WHY\" on stderr and exit status 1.",
    RunScan,
});

}  // namespace

}  // namespace tolvarin::cli
