// tolvarin-cli export: a workbook's modules as the text files Excel's editor
// exports, for keeping them under version control.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Descriptor.h"
#include "platform/Failure.h"
#include "platform/excelfile/FileFailures.h"
#include "platform/excelfile/WorkbookOpening.h"
#include "platform/excelfile/vba/ExportedModule.h"
#include "platform/fs/PortableFileNames.h"

namespace tolvarin::cli {

namespace {

// Why the export stopped; files already written stay, each complete.
struct Stop {
    std::string why;
};

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The folder, made when missing, opened once: every file is then made and
// renamed relative to it, so nothing lands outside it whatever links it holds.
int OpenFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw Stop{"cannot make the folder " + folder + ": " + error.message()};
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw Stop{SystemError("cannot open the folder", folder)};
    return fd;
}

bool WriteAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Each file's new content goes to a hidden file beside it; once all of them are
// written they reach the disk together, and only then does each take its name at
// once: a reader sees the old file or the new one, never part of either. A link of
// that name is replaced, not followed (QSaveFile would follow it, out of the
// folder). One flush for the lot, rather than one per file: a project of tens of
// thousands of modules would otherwise wait for the disk as many times.
class Replacements {
public:
    Replacements(int folder, const std::string& folderPath) : folder_(folder), folderPath_(folderPath) {}
    ~Replacements() {
        for (const Pending& file : pending_) ::unlinkat(folder_, file.temporary.c_str(), 0);
    }
    Replacements(const Replacements&) = delete;
    Replacements& operator=(const Replacements&) = delete;

    void Write(const std::string& name, const std::string& bytes) {
        const std::string path = folderPath_ + "/" + name;
        std::string temporary;
        int fd = -1;
        for (int attempt = 0; fd < 0; ++attempt) {
            temporary = "." + name + "." + std::to_string(random_() % 1000000) + ".tmp";
            fd = ::openat(folder_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0 && (errno != EEXIST || attempt > 100)) throw Stop{SystemError("cannot write", path)};
        }
        pending_.push_back({temporary, name});
        const Descriptor file(fd);
        if (!WriteAll(file.get(), bytes)) throw Stop{SystemError("cannot write", path)};
    }

    // Every file written reaches the disk, then each takes its name in the order
    // written; `placed` hears of each.
    void PutInPlace(const std::function<void(const std::string& name)>& placed) {
        if (::syncfs(folder_) != 0) throw Stop{SystemError("cannot flush the files written in", folderPath_)};
        while (!pending_.empty()) {
            const Pending file = pending_.front();
            if (::renameat(folder_, file.temporary.c_str(), folder_, file.name.c_str()) != 0)
                throw Stop{SystemError("cannot replace", folderPath_ + "/" + file.name)};
            pending_.pop_front();
            placed(file.name);
        }
    }

private:
    struct Pending {
        std::string temporary, name;
    };
    int folder_;
    std::string folderPath_;
    std::random_device random_;
    std::deque<Pending> pending_;  // written, not yet in place
};

struct Options {
    std::string workbook, folder;
    bool native = false;
};

// 0, or the usage error's status once it has been printed.
int ParseArguments(const std::vector<std::string>& args, Options& options) {
    std::vector<std::string> paths;
    bool encodingGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string encoding;
        if (args[i] == "--encoding") {
            if (i + 1 == args.size()) return UsageError("--encoding needs a value: native or utf-8");
            encoding = args[++i];
        } else if (args[i].rfind("--encoding=", 0) == 0) {
            encoding = args[i].substr(11);
        } else {
            paths.push_back(args[i]);
            continue;
        }
        if (encodingGiven) return UsageError("--encoding is given twice");
        encodingGiven = true;
        if (encoding == "native")
            options.native = true;
        else if (encoding != "utf-8" && encoding != "UTF-8")
            return UsageError("--encoding takes native or utf-8, not '" + encoding + "'");
    }
    if (paths.size() != 2) return UsageError("export takes WORKBOOK DIR [--encoding native]");
    options.workbook = paths[0];
    options.folder = paths[1];
    return 0;
}

int RunExport(const std::vector<std::string>& args) {
    Options options;
    if (const int status = ParseArguments(args, options); status != 0) return status;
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

        const Descriptor folder(OpenFolder(options.folder));
        Replacements replacements(folder.get(), options.folder);
        for (std::size_t i = 0; i < modules.size(); ++i) replacements.Write(fileNames[i], contents[i]);
        std::size_t placed = 0;
        replacements.PutInPlace([&](const std::string& name) {
            const std::string path = options.folder + "/" + name;
            std::cout << path << "\n";
            if (modules[placed].designerLeftOut)
                std::cerr << path << ": the form's designer part (its .frx, with the controls' binary data) is "
                                     "not exported.\n";
            ++placed;
        });
        if (::fsync(folder.get()) != 0) throw Stop{SystemError("cannot flush the folder", options.folder)};
    } catch (const Stop& stop) {
        std::cout.flush();
        std::cerr << "tolvarin-cli: " << stop.why << "\n";
        return 1;
    } catch (const Failure& failure) {
        std::cout.flush();
        std::cerr << "tolvarin-cli: " << excelfile::AboutFile(options.workbook, failure).what() << "\n";
        return 1;
    } catch (const std::exception& failure) {
        std::cout.flush();
        std::cerr << "tolvarin-cli: \"" << options.workbook << "\": " << failure.what() << "\n";
        return 1;
    }
    return 0;
}

const CommandRegistration registration({
    "export",
    "WORKBOOK DIR [--encoding native]",
    "Write every component of WORKBOOK's VBA project into DIR (made when missing) as the file Excel's editor "
    "exports: NAME.bas for a standard module, NAME.cls for a class or document module, NAME.frm for a form "
    "(without its .frx designer data; a note on stderr says so). CR LF line ends; text in UTF-8, or with "
    "--encoding native in the project's code page as stored. Characters no common file system takes in a name "
    "become '_', and a name equal to an earlier one but for case gets ~2, ~3, ... "
    "An existing file is replaced whole. One line per file written, its path. A workbook without a project, a "
    "locked project or an unreadable file: one line on stderr, exit status 1.",
    RunExport,
});

}  // namespace

}  // namespace tolvarin::cli
