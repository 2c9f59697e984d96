// tolvarin-cli scan: the rows "Add All Excel File(s) In Folder" would add.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>

#include "platform/excelfile/text/Utf8Path.h"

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
    // Ignores both prompts and answers with the folder given, so the folder-adding handler runs
    // without a dialog.
    std::string Browse(const std::string&, const std::string&) override { return folder_; }

private:
    std::string folder_;
};

// One line on standard error for each file or folder found but not listed.
class SkippedLines : public SkippedEntries {
public:
    long long count = 0;
    // Counted so that anything left out turns the exit status to 1.
    void Skipped(const std::string& path, const std::string& why) override {
        ++count;
        std::cerr << "not listed: " << path << ": " << why << "\n";
    }
};

struct ScanArguments {
    std::string folder;
    // Used when EXTENSION is omitted.
    std::string extension = "xls";
};

int RunScan(const ScanArguments& args) {
    std::error_code ec;
    const std::filesystem::path given = excelfile::text::PathFromUtf8(args.folder);
    // Made absolute so the dialog answers with a full path. If that fails, the path is used as
    // given. Either way it is then normalised; for example, "a/./b/.." becomes "a/".
    std::filesystem::path folder = std::filesystem::absolute(given, ec);
    if (ec) folder = given;
    const std::string picked = excelfile::text::Utf8FromPath(folder.lexically_normal());
    if (!IsFolderPath(picked)) {
        std::cerr << "tolvarin-cli: not a folder: " << args.folder << "\n";
        return 1;
    }

    ConsoleContext console;
    // The extension reaches the scan through the settings, so it is saved before the handler runs.
    console.settings.Save("Extension", args.extension);
    GivenFolder dialog(picked);
    console.form.FolderDialog = &dialog;

    SkippedLines skipped;
    // Runs the handler the form's button runs; the rows it adds end up in console.list, printed
    // below.
    PushButton6_Click(console.form, skipped);

    for (const auto& row : console.list.Rows()) std::cout << row << "\n";
    // Exit 1 if anything failed or was skipped, even though the rows found are still printed.
    return console.failures.count == 0 && skipped.count == 0 ? 0 : 1;
}

const CommandRegistration registration({
    "scan",
    "FOLDER [EXTENSION]",
    "Print the files \"Add All Excel File(s) In Folder\" would add from FOLDER and the folders below it.",
    [](CLI::App& arguments) -> std::function<int()> {
        // Shared so the parsed values outlive this setup lambda and reach the returned action.
        auto args = std::make_shared<ScanArguments>();
        arguments.add_option("FOLDER", args->folder, "the folder to look through")->required();
        arguments.add_option("EXTENSION", args->extension,
                             "the extension of the files listed, * for all (default xls)");
        return [args] { return RunScan(*args); };
    },
});

}  // namespace

}  // namespace tolvarin::cli
