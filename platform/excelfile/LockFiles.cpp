#include "platform/excelfile/LockFiles.h"

#include <dirent.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "platform/excelfile/text/Utf8Path.h"

namespace tolvarin::excelfile {

namespace {

// From this many workbooks in one folder on, the folder is read once rather than
// asked twice for each of them.
constexpr std::size_t kReadFolderFrom = 8;

std::string LockOwnerName(const std::string& name) { return "~$" + name; }
std::string LockOfficeName(const std::string& name) { return ".~lock." + name + "#"; }

// Whether a name the folder does not list exists under no other spelling either:
// true on file systems that compare names byte for byte, unless the folder is one
// that folds case.
bool NamesAreExact(int folder) {
    struct statfs info {};
    if (::fstatfs(folder, &info) != 0) return false;
    switch (info.f_type) {
        case EXT4_SUPER_MAGIC:
        case TMPFS_MAGIC: {
            int flags = 0;
            return ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) == 0;
        }
        case BTRFS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The names in the folder that could be lock files, or nothing when the folder
// cannot be read whole or its listing would not settle which names exist.
std::optional<std::unordered_set<std::string>> LockNamesIn(const std::string& folder) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir || !NamesAreExact(::dirfd(dir.get()))) return std::nullopt;
    std::unordered_set<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return std::nullopt;
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name.starts_with("~$") || name.starts_with(".~lock.")) names.emplace(name);
    }
}

}  // namespace

std::optional<std::string> FindLockFile(const std::string& workbookPath) {
    const std::filesystem::path path = text::PathFromUtf8(workbookPath);
    const std::string name = text::Utf8FromPath(path.filename());
    for (const std::string& lockName : {LockOwnerName(name), LockOfficeName(name)}) {
        const std::filesystem::path lock = path.parent_path() / text::PathFromUtf8(lockName);
        std::error_code error;
        if (std::filesystem::exists(lock, error)) return text::Utf8FromPath(lock);
    }
    return std::nullopt;
}

std::vector<std::optional<std::string>> FindLockFiles(const std::vector<std::string>& workbookPaths) {
    std::map<std::string, std::vector<std::size_t>> byFolder;
    for (std::size_t i = 0; i < workbookPaths.size(); ++i)
        byFolder[text::Utf8FromPath(text::PathFromUtf8(workbookPaths[i]).parent_path())].push_back(i);
    std::vector<std::optional<std::string>> found(workbookPaths.size());
    for (const auto& [folder, indices] : byFolder) {
        const auto lockNames = indices.size() >= kReadFolderFrom ? LockNamesIn(folder) : std::nullopt;
        for (std::size_t i : indices) {
            const std::string name = text::Utf8FromPath(text::PathFromUtf8(workbookPaths[i]).filename());
            // A name the listing shows is still looked up, so that it is judged as one
            // workbook alone would be.
            if (!lockNames || lockNames->count(LockOwnerName(name)) || lockNames->count(LockOfficeName(name)))
                found[i] = FindLockFile(workbookPaths[i]);
        }
    }
    return found;
}

}  // namespace tolvarin::excelfile
