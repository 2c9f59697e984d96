#include "platform/shell/UserSamples.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tolvarin::shell {

namespace {

namespace fs = std::filesystem;

// The user's own rights, not root's nor the folder's owner's: a run replaces each
// workbook by a new file in its folder.
bool UserMayChangeFilesIn(const fs::path& folder) {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Fills a fresh folder beside the target and renames it into place, so that an
// interrupted copy never passes for the user's samples; a copy that another start
// of the program put there first is kept and this one dropped.
bool CopySamples(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    if (error) return false;
    std::string pattern = (to.parent_path() / ".Samples-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    const fs::path fresh(pattern);
    bool copied = true;
    for (fs::directory_iterator it(from, error), end; copied && !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) copied = fs::copy_file(it->path(), fresh / it->path().filename(), error);
    if (!copied || error) {
        fs::remove_all(fresh, error);
        return false;
    }
    fs::rename(fresh, to, error);
    if (error) fs::remove_all(fresh, error);
    return fs::is_directory(to, error);
}

}  // namespace

std::string UserSamplesFolder(const std::string& programFolder, const std::string& userDataFolder) {
    const fs::path own = fs::path(programFolder) / "Samples";
    std::error_code error;
    if (!fs::is_directory(own, error) || UserMayChangeFilesIn(own)) return own.string();
    if (userDataFolder.empty()) return own.string();
    const fs::path users = fs::path(userDataFolder) / "Samples";
    if (fs::is_directory(users, error) || CopySamples(own, users)) return users.string();
    return own.string();
}

}  // namespace tolvarin::shell
