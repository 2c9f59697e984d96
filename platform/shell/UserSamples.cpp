#include "platform/shell/UserSamples.h"

#include <filesystem>
#include <system_error>

#include "platform/excelfile/text/Utf8Path.h"

#include "platform/shell/FolderRights.h"

namespace tolvarin::shell {

namespace {

namespace fs = std::filesystem;
using excelfile::text::PathFromUtf8;
using excelfile::text::Utf8FromPath;

// Fills a fresh folder beside the target and renames it into place, so that an
// interrupted copy never passes for the user's samples; a copy that another start
// of the program put there first is kept and this one dropped.
bool CopySamples(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    if (error) return false;
    const std::optional<std::string> made = MakeFreshFolder(Utf8FromPath(to.parent_path()), ".Samples-");
    if (!made) return false;
    const fs::path fresh = PathFromUtf8(*made);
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
    const fs::path own = PathFromUtf8(programFolder) / "Samples";
    std::error_code error;
    // A run replaces each workbook by a new file in its folder.
    if (!fs::is_directory(own, error) || UserMayChangeFilesIn(Utf8FromPath(own))) return Utf8FromPath(own);
    if (userDataFolder.empty()) return Utf8FromPath(own);
    const fs::path users = PathFromUtf8(userDataFolder) / "Samples";
    if (fs::is_directory(users, error) || CopySamples(own, users)) return Utf8FromPath(users);
    return Utf8FromPath(own);
}

}  // namespace tolvarin::shell
