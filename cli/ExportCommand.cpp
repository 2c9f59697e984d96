// tolvarin-cli export: a workbook's modules as the text files Excel's editor
// exports, for keeping them under version control.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/ExportFolder.h"
#include "platform/Failure.h"
#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/WorkbookOpening.h"
#include "platform/excelfile/vba/ExportedModule.h"
#include "platform/fs/PortableFileNames.h"

namespace tolvarin::cli {

namespace {

constexpr const char* kName = "export";

struct Options {
    std::string workbook, folder;
    std::vector<std::string> encodings;  // as given, to refuse a second one
    bool native = false;
};

// 0, or the usage error's status once it has been printed.
int CheckEncoding(Options& options) {
    if (options.encodings.empty()) return 0;
    if (options.encodings.size() > 1) return UsageError(kName, "--encoding is given twice");
    const std::string& encoding = options.encodings.front();
    if (encoding == "native")
        options.native = true;
    else if (encoding != "utf-8" && encoding != "UTF-8")
        return UsageError(kName, "--encoding takes native or utf-8, not '" + encoding + "'");
    return 0;
}

int RunExport(Options options) {
    if (const int status = CheckEncoding(options); status != 0) return status;
    try {
        auto file = excelfile::OpenWorkbookFile(options.workbook);
        const excelfile::vba::VbaProject* project = file->Project();
        if (project == nullptr) throw Stop{"\"" + options.workbook + "\" holds no VBA project; there is nothing to export."};
        const auto modules = excelfile::vba::ExportModules(*project);
        // Every file's content is made before the first is written, so a module
        // that cannot be converted leaves the folder as it was.
        std::vector<std::string> contents;
        for (const auto& module : modules) {
            if (options.native) {
                contents.push_back(module.bytes);
                continue;
            }
            try {
                contents.push_back(excelfile::vba::ExportedText(module, project->CodePage()));
            } catch (const Failure& failure) {
                throw Stop{std::string(failure.what()) + " Nothing was written; --encoding native keeps its bytes as "
                                                         "stored."};
            }
        }
        std::vector<fs::NameAndExtension> names;
        for (const auto& module : modules) names.push_back({module.name, module.extension});
        const std::vector<std::string> fileNames = fs::PortableFileNames(names);

        ExportFolder folder(options.folder);
        // The files there already, looked up once each (a folder made just now holds
        // none): a read-only one stops the export before anything is written, not
        // halfway; the others pass their permissions on.
        std::vector<std::optional<ExistingFile>> existing(fileNames.size());
        std::vector<std::string> readOnly;
        for (std::size_t i = 0; i < fileNames.size() && !folder.Made(); ++i) {
            existing[i] = folder.Existing(fileNames[i]);
            if (existing[i] && existing[i]->readOnly) readOnly.push_back(folder.PathOf(fileNames[i]));
        }
        if (!readOnly.empty()) throw Stop{ReadOnlyRefusal(readOnly) + " Nothing was written."};
        for (std::size_t i = 0; i < modules.size(); ++i) folder.Write(fileNames[i], contents[i], existing[i]);
        std::size_t placed = 0;
        folder.PutInPlace([&](const std::string& name) {
            const std::string path = folder.PathOf(name);
            std::cout << path << "\n";
            if (modules[placed].designerLeftOut)
                std::cerr << path << ": the form's designer part (its .frx, with the controls' binary data) is "
                                     "not exported.\n";
            ++placed;
        });
        folder.Flush();
    } catch (const Stop& stop) {
        std::cout.flush();
        std::cerr << "tolvarin-cli: " << stop.why << "\n";
        return 1;
    } catch (const Failure& failure) {
        std::cout.flush();
        std::cerr << "tolvarin-cli: " << failure.About(options.workbook).what() << "\n";
        return 1;
    } catch (const std::exception& failure) {
        std::cout.flush();
        std::cerr << "tolvarin-cli: \"" << options.workbook << "\": " << failure.what() << "\n";
        return 1;
    }
    return 0;
}

const CommandRegistration registration({
    kName,
    "WORKBOOK DIR [--encoding native]",
    "Write every component of WORKBOOK's VBA project into DIR as the file Excel's editor exports.",
    [](CLI::App& arguments) -> std::function<int()> {
        auto options = std::make_shared<Options>();
        arguments.add_option("WORKBOOK", options->workbook, "the workbook whose modules are written")->required();
        arguments.add_option("DIR", options->folder, "the folder written into, made when missing")->required();
        arguments.add_option("--encoding", options->encodings,
                             "native: the text in the project's code page as stored, not in UTF-8")
            ->type_name("native|utf-8")
            ->allow_extra_args(false)  // one value each time, the next word is an argument
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        return [options] { return RunExport(*options); };
    },
});

}  // namespace

}  // namespace tolvarin::cli
