/*
 * Answers with POSIX calls: faccessat with AT_EACCESS checks write and search rights for the
 * effective user.
 */
#include "platform/shell/FolderRights.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace tolvarin::shell {

bool UserMayChangeFilesIn(const std::string& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::optional<std::string> MakeFreshFolder(const std::string& parent, const std::string& prefix) {
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    // mkdtemp overwrites the six X's in place, so pattern then holds the new folder's path.
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return pattern;
}

}  // namespace tolvarin::shell
