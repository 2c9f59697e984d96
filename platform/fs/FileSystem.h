#pragma once
// The file system as the folder scan and the add operations see it: attribute
// values with the meaning the system tests for, wildcard listings, existence tests
// and folder enumeration. The real one works on POSIX; tests install another one
// (see FailureInjection.h) to make listings fail the way root never sees.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Failure.h"

namespace tolvarin::fs {

// Attribute bits. On POSIX: read-only when the owner may not write, hidden when
// the name begins with ".", archive for every regular file, reparse point for a
// symbolic link; system is never set.
constexpr int kReadOnly = 1;
constexpr int kHidden = 2;
constexpr int kSystem = 4;
constexpr int kDirectory = 16;
constexpr int kArchive = 32;
constexpr int kReparsePoint = 1024;

// A file function's failure about path, as every file system here throws it: the
// runtime's text for the kind, naming the path ("Path not found: /a/b").
inline Failure FileSystemFailure(FailureKind kind, const std::string& path) { return Failure(kind, path, {}); }

#ifdef _WIN32
// Windows takes "/" as well, and paths given that way are taken; the paths the
// program makes use its own.
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// The longest path the platform takes, in bytes, its terminating NUL included.
std::size_t PathLimit();

// Where a file or folder really is, so that two paths to one can be told apart.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// An entry a walk by descriptors meets: its path as reached from where the walk
// began (however long), its name, and the attribute value Attributes would give.
struct WalkedEntry {
    const std::string& path;
    const std::string& name;
    int attributes;
};

// What a walk by descriptors does with what it meets.
class TreeVisitor {
public:
    enum class Visit {
        Skip,                // neither its files nor its subfolders
        FilesOnly,           // its files, not its subfolders
        FilesAndSubfolders,  // both, and so on below
    };
    virtual ~TreeVisitor() = default;
    // A subfolder, a link to a folder included, before it is opened.
    virtual Visit Folder(const WalkedEntry& folder, const FileIdentity& identity) = 0;
    // A regular file whose name matches the walk's pattern.
    virtual void File(const WalkedEntry& file) = 0;
    // A folder the walk could not open, list or come back to for a reason other
    // than permission or its disappearance (both leave it out without a word, as
    // the scan drops such folders). path ends with the separator.
    virtual void Unreadable(const std::string& path, const std::string& why) = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The attribute value of a file or folder (a trailing separator is ignored).
    // Throws Failure: 53 missing, 76 a folder on the way missing, 70 denied.
    virtual int Attributes(const std::string& path) = 0;

    // True when something (a file, a folder, a link) has this name. Never throws.
    virtual bool Exists(const std::string& path) = 0;

    // True when the path opens as an existing file; folders never do. Never throws.
    virtual bool IsExistingFile(const std::string& path) = 0;

    // Attributes of the path when IsExistingFile holds for it, else nothing: a
    // listing asks both of every name, and one look at the name answers both.
    // Throws as Attributes does.
    virtual std::optional<int> ExistingFileAttributes(const std::string& path) {
        if (!IsExistingFile(path)) return std::nullopt;
        return Attributes(path);
    }

    // Calls onName with the name of every subfolder of folder, links to folders
    // included, "." and ".." left out, in name order. Throws Failure when the
    // folder cannot be listed; names reported before a failure stay reported.
    virtual void ForEachSubFolder(const std::string& folder,
                                  const std::function<void(const std::string& name)>& onName) = 0;

    // The names of the entries of folder that are not folders and whose names
    // match the wildcard pattern, hidden ones included, in name order. Throws
    // Failure when the folder cannot be listed.
    virtual std::vector<std::string> MatchingFileNames(const std::string& folder, const std::string& pattern) = 0;

    // The identity of the folder the path leads to, links followed. Throws Failure.
    virtual FileIdentity FolderIdentity(const std::string& path) = 0;

    // The identity of the file (or folder) the path leads to, links followed. Throws Failure.
    virtual FileIdentity Identity(const std::string& path) = 0;

    // Walks the tree below folder, a path the platform takes: the files of each
    // folder that match the wildcard pattern in name order, then each subfolder in
    // name order with everything below it before the next. Every folder is opened
    // relative to the one above it, so how long the paths grow never matters, and
    // the descriptors held at once are one plus those of folders entered through a
    // link. Throws Failure when folder itself cannot be listed.
    virtual void WalkBelow(const std::string& folder, const std::string& pattern, TreeVisitor& visitor) = 0;
};

// The file system every procedure uses: the real one unless a test installed another.
FileSystem& Current();

// Installs a file system for the lifetime of this object.
class ScopedFileSystem {
public:
    explicit ScopedFileSystem(FileSystem& replacement);
    ~ScopedFileSystem();
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

private:
    FileSystem* previous_;
};

// The path without trailing separators, except that the root stays "/".
std::string WithoutTrailingSeparators(const std::string& path);

// True for the root folder ("/", however many separators).
bool IsRootFolder(const std::string& path);

}  // namespace tolvarin::fs
