// tolvarin-cli export: a workbook's modules as the text files Excel's editor
// exports, for keeping them under version control.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
// `made` tells whether this run made it, and so whether it can hold files yet.
int OpenFolder(const std::string& folder, bool& made) {
    std::error_code error;
    made = std::filesystem::create_directories(folder, error);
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

// The hidden name a file's new content is written under: short and of one length,
// so that whatever name the folder takes for the file leaves room for it.
constexpr const char* kTemporaryPrefix = ".~tolvarin-";
constexpr std::size_t kTemporaryLetters = 6;

std::string TemporaryName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::random_device device;
    std::string name = kTemporaryPrefix;
    for (std::size_t i = 0; i < kTemporaryLetters; ++i) name += kLetters[device() % (sizeof kLetters - 1)];
    return name;
}

// A regular file of that name in the folder (a link is not followed), or nullopt.
std::optional<struct stat> ExistingFile(int folder, const std::string& name) {
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info;
}

// Read-only as the system sees files: its owner may not write it.
bool IsReadOnly(const struct stat& file) { return (file.st_mode & S_IWUSR) == 0; }

std::string ReadOnlyRefusal(const std::vector<std::string>& paths) {
    std::string named;
    for (const std::string& path : paths) named += (named.empty() ? "" : ", ") + path;
    if (paths.size() == 1)
        return named + " is read-only, so it is not replaced. Make it writable (chmod u+w) or export into another "
                       "folder.";
    return named + " are read-only, so they are not replaced. Make them writable (chmod u+w) or export into another "
                   "folder.";
}

// The new file takes the old one's permissions and, where the system lets it,
// its owner and group; setuid, setgid and sticky bits are not carried over.
void KeepModeAndOwner(int fd, const struct stat& old, const std::string& path) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Not the old group either: the new file keeps the user's own, as any file they make.
    }
    if (::fchmod(fd, old.st_mode & 0777) != 0) throw Stop{SystemError("cannot keep the permissions of", path)};
}

// Each file's new content goes to a hidden file beside it; once all of them are
// written they reach the disk together, and only then does each take its name at
// once: a reader sees the old file or the new one, never part of either. A link of
// that name is replaced, not followed (QSaveFile would follow it, out of the
// folder). A file there already passes its permissions on; a read-only one is
// refused. One flush for the lot, rather than one per file: a project of tens of
// thousands of modules would otherwise wait for the disk as many times.
class Replacements {
public:
    Replacements(int folder, const std::string& folderPath) : folder_(folder), folderPath_(folderPath) {}
    ~Replacements() {
        for (const Pending& file : pending_) ::unlinkat(folder_, file.temporary.c_str(), 0);
    }
    Replacements(const Replacements&) = delete;
    Replacements& operator=(const Replacements&) = delete;

    // `existing`: the file of that name found there before the export began.
    void Write(const std::string& name, const std::string& bytes, const std::optional<struct stat>& existing) {
        const std::string path = folderPath_ + "/" + name;
        if (existing && IsReadOnly(*existing)) throw Stop{ReadOnlyRefusal({path})};
        std::string temporary;
        int fd = -1;
        for (int attempt = 0; fd < 0; ++attempt) {
            temporary = TemporaryName();
            // New files get what the user's umask leaves of read and write for all.
            fd = ::openat(folder_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && (errno != EEXIST || attempt > 100)) throw Stop{SystemError("cannot write", path)};
        }
        pending_.push_back({temporary, name});
        const Descriptor file(fd);
        if (existing) KeepModeAndOwner(file.get(), *existing, path);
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
    std::deque<Pending> pending_;  // written, not yet in place
};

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

        bool madeFolder = false;
        const Descriptor folder(OpenFolder(options.folder, madeFolder));
        // The files there already, looked up once each (a folder made just now holds
        // none): a read-only one stops the export before anything is written, not
        // halfway; the others pass their permissions on.
        std::vector<std::optional<struct stat>> existing(fileNames.size());
        std::vector<std::string> readOnly;
        for (std::size_t i = 0; i < fileNames.size() && !madeFolder; ++i) {
            existing[i] = ExistingFile(folder.get(), fileNames[i]);
            if (existing[i] && IsReadOnly(*existing[i])) readOnly.push_back(options.folder + "/" + fileNames[i]);
        }
        if (!readOnly.empty()) throw Stop{ReadOnlyRefusal(readOnly) + " Nothing was written."};
        Replacements replacements(folder.get(), options.folder);
        for (std::size_t i = 0; i < modules.size(); ++i) replacements.Write(fileNames[i], contents[i], existing[i]);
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
