#pragma once
// Loads the VBA project storage out of the fixture workbooks: bare project files
// (the project at the root), .xls files (storage _VBA_PROJECT_CUR) and ZIP
// packages (part xl/vbaProject.bin).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/ooxml/ZipPackage.h"

namespace tolvarin::excelfile::vba::testing {

inline std::string FixturePath(const std::string& relative) {
    return std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + relative;
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The storage that holds PROJECT, PROJECTwm and the VBA storage.
inline cfb::Entry LoadProjectStorage(const std::string& relative) {
    const std::string path = FixturePath(relative);
    std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    if (ooxml::ZipPackage::LooksLikeZip(bytes)) {
        ooxml::ZipPackage package(std::move(bytes), path);
        const auto part = package.FindEntry("xl/vbaProject.bin");
        return cfb::ReadCompoundFile(package.Read(*part), path);
    }
    cfb::Entry root = cfb::ReadCompoundFile(bytes, path);
    if (const cfb::Entry* storage = root.Find("_VBA_PROJECT_CUR")) return *storage;
    return root;
}

// Every fixture that holds a readable project, by the name MANIFEST.md gives it.
inline std::vector<std::string> ProjectFixtures() {
    std::vector<std::string> names;
    for (const char* folder : {"vbaproject-bin", "with-vba-xls", "with-vba-ooxml"}) {
        for (const auto& entry : std::filesystem::directory_iterator(FixturePath(folder))) {
            const std::string name = entry.path().filename().string();
            if (name == "vbaProject05Signature.bin") continue;  // a signature, not a project
            names.push_back(std::string(folder) + "/" + name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tolvarin::excelfile::vba::testing
