#include "platform/shell/ProgramFolder.h"

#include <filesystem>
#include <system_error>

#include "platform/excelfile/text/Utf8Path.h"

namespace tolvarin::shell {

namespace {

namespace fs = std::filesystem;
using excelfile::text::PathFromUtf8;
using excelfile::text::Utf8FromPath;

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

std::string ProgramDataFolder(const std::string& executableFolder) {
    const fs::path beside = PathFromUtf8(executableFolder);
    // The sample macro workbook's folder is what every copy of the data has.
    if (IsFolder(beside / "Macro")) return executableFolder;
    // The install step computes this from the chosen bin and data folders.
    const fs::path installed = (beside / TOLVARIN_DATA_FROM_BIN).lexically_normal();
    if (IsFolder(installed)) return Utf8FromPath(installed);
    return executableFolder;
}

}  // namespace tolvarin::shell
