#pragma once
// A folder tree built for one test in a fresh temporary folder, removed afterwards.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvarin::testing {

class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvarin-tree-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        root_ = pattern;
    }
    ~TempTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        // remove_all names every entry by its full path; a tree past the path limit
        // is taken apart through descriptors.
        if (std::filesystem::exists(root_, ec)) {
            RemoveContents(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ::rmdir(root_.c_str());
        }
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root itself for "", else root + "/" + relative.
    std::string Path(const std::string& relative = "") const {
        return relative.empty() ? root_ : root_ + "/" + relative;
    }

    // The paths with the tree's root written as "R", so expectations read the same on every run.
    std::vector<std::string> Relative(const std::vector<std::string>& paths) const {
        std::vector<std::string> out;
        for (const auto& path : paths) out.push_back(path.rfind(root_, 0) == 0 ? "R" + path.substr(root_.size()) : path);
        return out;
    }

    // A file (its folders made as needed), with a mode when given.
    std::string File(const std::string& relative, mode_t mode = 0644) {
        const std::string path = Path(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
        chmod(path.c_str(), mode);
        return path;
    }

    std::string Folder(const std::string& relative) {
        const std::string path = Path(relative);
        std::filesystem::create_directories(path);
        return path;
    }

    // A symbolic link at relative pointing to target (taken as it is).
    std::string Link(const std::string& relative, const std::string& target) {
        const std::string path = Path(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::create_symlink(target, path);
        return path;
    }

    // The same three, made one folder at a time relative to the folder above, so
    // that their paths may pass the platform's limit. relative is split at "/".
    std::string DeepFolder(const std::string& relative) {
        const int folder = OpenFoldersOf(relative + "/.");
        ::close(folder);
        return Path(relative);
    }
    std::string DeepFile(const std::string& relative, mode_t mode = 0644) {
        const int folder = OpenFoldersOf(relative);
        const int file = ::openat(folder, LastName(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        if (file < 0 || ::write(file, "x", 1) != 1) throw std::runtime_error("cannot make a deep file");
        ::fchmod(file, mode);
        ::close(file);
        ::close(folder);
        return Path(relative);
    }
    std::string DeepLink(const std::string& relative, const std::string& target) {
        const int folder = OpenFoldersOf(relative);
        if (::symlinkat(target.c_str(), folder, LastName(relative).c_str()) != 0)
            throw std::runtime_error("cannot make a deep link");
        ::close(folder);
        return Path(relative);
    }

    std::string Fifo(const std::string& relative) {
        const std::string path = Path(relative);
        if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("cannot make a named pipe");
        return path;
    }

private:
    static std::string LastName(const std::string& relative) { return relative.substr(relative.rfind('/') + 1); }

    // The folder that holds relative's last name, made where missing, open.
    int OpenFoldersOf(const std::string& relative) const {
        int folder = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t start = 0, slash; (slash = relative.find('/', start)) != std::string::npos; start = slash + 1) {
            const std::string name = relative.substr(start, slash - start);
            if (name.empty()) continue;
            ::mkdirat(folder, name.c_str(), 0755);
            const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            if (next < 0) throw std::runtime_error("cannot make the deep folder " + name);
            folder = next;
        }
        return folder;
    }

    // Empties the open folder and closes it: down the first subfolder each time, back
    // up through "..", so neither depth nor path length matters.
    static void RemoveContents(int folder) {
        std::vector<std::string> way;  // the names gone down
        while (folder >= 0) {
            std::string down;
            if (DIR* dir = ::fdopendir(::dup(folder))) {
                while (const dirent* entry = ::readdir(dir)) {
                    const std::string name = entry->d_name;
                    if (name == "." || name == "..") continue;
                    struct stat info;
                    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
                        if (down.empty()) down = name;
                    } else {
                        ::unlinkat(folder, name.c_str(), 0);
                    }
                }
                ::closedir(dir);
            }
            ::fchmod(folder, 0755);
            const int next = down.empty() ? (way.empty() ? -1 : ::openat(folder, "..", O_RDONLY | O_DIRECTORY))
                                          : ::openat(folder, down.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            ::close(folder);
            folder = next;
            if (!down.empty()) {
                way.push_back(down);
            } else if (folder >= 0) {
                // A folder that will not go would be met again and again: give up.
                if (::unlinkat(folder, way.back().c_str(), AT_REMOVEDIR) != 0) {
                    ::close(folder);
                    return;
                }
                way.pop_back();
            }
        }
    }

    std::string root_;
};

}  // namespace tolvarin::testing
