#include "platform/excelfile/LockFiles.h"

#include <filesystem>
#include <system_error>

#include "platform/excelfile/text/Utf8Path.h"

namespace tolvarin::excelfile {

std::optional<std::string> FindLockFile(const std::string& workbookPath) {
    const std::filesystem::path path = text::PathFromUtf8(workbookPath);
    const std::string name = text::Utf8FromPath(path.filename());
    for (const std::string& lockName : {"~$" + name, ".~lock." + name + "#"}) {
        const std::filesystem::path lock = path.parent_path() / text::PathFromUtf8(lockName);
        std::error_code error;
        if (std::filesystem::exists(lock, error)) return text::Utf8FromPath(lock);
    }
    return std::nullopt;
}

}  // namespace tolvarin::excelfile
