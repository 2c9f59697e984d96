#pragma once
// A folder tree built for one test in a fresh temporary folder, removed afterwards.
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

    std::string Fifo(const std::string& relative) {
        const std::string path = Path(relative);
        if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("cannot make a named pipe");
        return path;
    }

private:
    std::string root_;
};

}  // namespace tolvarin::testing
