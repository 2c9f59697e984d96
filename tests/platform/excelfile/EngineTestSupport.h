#pragma once
// Helpers for the engine tests: fixture copies in a folder of their own, and the
// stream and entry listings that show what a save changed.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/ooxml/ZipPackage.h"

namespace tolvarin::excelfile::testing {

inline std::string FixturePath(const std::string& relative) {
    return std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + relative;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvarin-engine-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    // A copy of a fixture in this folder, under its own name or the one given.
    std::string Copy(const std::string& fixture, const std::string& name = "") const {
        std::string target = path_ + "/" + (name.empty() ? std::filesystem::path(fixture).filename().string() : name);
        std::filesystem::copy_file(FixturePath(fixture), target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
        return names;
    }

private:
    std::string path_;
};

// Every stream of a compound file by its path ("Root/_VBA_PROJECT_CUR/VBA/dir").
inline void ListStreams(const cfb::Entry& entry, const std::string& prefix, std::map<std::string, std::vector<std::uint8_t>>& out) {
    for (const auto& child : entry.children) {
        const std::string path = prefix + "/" + child.name;
        if (child.isStorage) {
            out[path + "/"] = {};
            ListStreams(child, path, out);
        } else {
            out[path] = child.data;
        }
    }
}

inline std::map<std::string, std::vector<std::uint8_t>> Streams(const std::string& file) {
    std::map<std::string, std::vector<std::uint8_t>> out;
    ListStreams(cfb::ReadCompoundFile(ReadBytes(file), file), "", out);
    return out;
}

inline std::map<std::string, std::vector<std::uint8_t>> Entries(const std::string& file) {
    std::map<std::string, std::vector<std::uint8_t>> out;
    ooxml::ZipPackage package(ReadBytes(file), file);
    for (const auto& name : package.EntryNames()) out[name] = package.Read(name);
    return out;
}

// The contents of a workbook file: streams of a compound file, entries of a package.
inline std::map<std::string, std::vector<std::uint8_t>> Contents(const std::string& file) {
    auto bytes = ReadBytes(file);
    return cfb::LooksLikeCompoundFile(bytes) ? Streams(file) : Entries(file);
}

}  // namespace tolvarin::excelfile::testing
