/*
 * Finds the running program's folder by following the /proc/self/exe link; when that link cannot
 * be read, it falls back to the current folder.
 */
#include <filesystem>
#include <system_error>

#include "platform/shell/ProgramFolder.h"

namespace tolvarin::shell {

std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path(error).string();
    return executable.parent_path().string();
}

}  // namespace tolvarin::shell
