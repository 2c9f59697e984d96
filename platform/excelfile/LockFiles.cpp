#include "platform/excelfile/LockFiles.h"

#include <filesystem>
#include <system_error>

namespace tolvarin::excelfile {

std::optional<std::string> FindLockFile(const std::string& workbookPath) {
    const std::filesystem::path path(workbookPath);
    const std::string name = path.filename().string();
    for (const std::string& lockName : {"~$" + name, ".~lock." + name + "#"}) {
        const std::filesystem::path lock = path.parent_path() / lockName;
        std::error_code error;
        if (std::filesystem::exists(lock, error)) return lock.string();
    }
    return std::nullopt;
}

}  // namespace tolvarin::excelfile
