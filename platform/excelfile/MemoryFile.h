#pragma once
// A file in memory alone, for a check of a save that must leave the workbook's
// folder as it is: the new content goes there and is read back from there, as a
// save's new file is. It is as large as the workbook.
#include <cstdio>
#include <functional>
#include <string>

#include "platform/excelfile/cfb/FileBytes.h"

namespace tolvarin::excelfile {

class MemoryFile {
public:
    // path names the workbook in failures.
    explicit MemoryFile(const std::string& path);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Write(const std::function<void(std::FILE*)>& write);

    // Valid while this object lives.
    cfb::FileBytes Content() const;

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace tolvarin::excelfile
