/*
 * Carries out the file system calls on Windows through the UTF-16 API, passing every path through
 * LongPath and returning names through Narrow. ListFolder is the one folder reader under
 * ForEachSubFolder, MatchingFileNames and the tree walk. The walk recurses by path, handing the
 * visitor a folder's matching files before its subfolders, both in the order SortInNameOrder
 * gives, and asks the visitor about each subfolder before going in. Windows error codes become
 * FailureKind values through KindOfWindowsError and are thrown as FileSystemFailure.
 */
#include "platform/fs/win32/WindowsFileSystem.h"

#include <windows.h>

#include <memory>

#include "platform/Failure.h"
#include "platform/excelfile/text/WidePaths.h"
#include "platform/fs/Wildcard.h"

namespace tolvarin::fs {

namespace {

using excelfile::text::LongPath;
using excelfile::text::Narrow;

// The attribute bits the system tests for; Windows uses the same values.
constexpr DWORD kKnownAttributes = kReadOnly | kHidden | kSystem | kDirectory | kArchive | kReparsePoint;
// Windows' own limit for a long path, in UTF-16 units.
constexpr std::size_t kLongPathLimit = 32767;

// Lets a find handle close itself when the listing returns or when onEntry throws.
struct FindCloser {
    void operator()(HANDLE handle) const { ::FindClose(handle); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

bool IsDotOrDotDot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + kSeparator + name;
}

// Calls onEntry for every entry of the folder but "." and "..". Returns the error
// that ended the listing, ERROR_SUCCESS when it ran to its end.
DWORD ListFolder(const std::string& folder, const std::function<void(const WIN32_FIND_DATAW&)>& onEntry) {
    // An empty path maps to path-not-found without a system call; otherwise "\*" is appended,
    // giving "C:\Data\*" for "C:\Data\".
    std::wstring pattern = LongPath(WithoutTrailingSeparators(folder));
    if (pattern.empty()) return ERROR_PATH_NOT_FOUND;
    if (pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry{};
    // FindExInfoBasic leaves the short 8.3 name unfilled, and large fetch asks for bigger batches
    // per call.
    const HANDLE first = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                            FIND_FIRST_EX_LARGE_FETCH);
    if (first == INVALID_HANDLE_VALUE) return ::GetLastError();
    const FindHandle held(first);
    do {
        if (!IsDotOrDotDot(entry.cFileName)) onEntry(entry);
    } while (::FindNextFileW(first, &entry));
    // FindNextFileW failing with ERROR_NO_MORE_FILES is the normal end, so only another code
    // counts as an error.
    const DWORD error = ::GetLastError();
    return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

bool IsFolder(const WIN32_FIND_DATAW& entry) { return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Bits outside kKnownAttributes are dropped, so callers see only the values the system tests for.
int AttributeValue(DWORD attributes) { return static_cast<int>(attributes & kKnownAttributes); }

// Failures that leave a folder out without a word, as the scan leaves out a folder
// it may not read or that vanished.
bool LeavesFolderOut(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_DIRECTORY;
}

// Fills identity from the volume serial number and the 64-bit file index; on failure it returns
// false with the last error still set for the caller.
bool IdentityOf(const std::string& path, FileIdentity& identity) {
    const std::wstring wide = LongPath(WithoutTrailingSeparators(path));
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder as well as a file, so one lookup
    // serves both.
    const HANDLE folder = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = ::GetFileInformationByHandle(folder, &info) != 0;
    // CloseHandle may change the last error, so the one from GetFileInformationByHandle is put
    // back before returning.
    const DWORD error = ::GetLastError();
    ::CloseHandle(folder);
    ::SetLastError(error);
    if (!read) return false;
    identity.device = info.dwVolumeSerialNumber;
    // Example: a high part of 0x1 and a low part of 0x2 give 0x100000002.
    identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// Walks depth first by recursion on paths, so the depth of the tree sets the depth of the call
// stack.
class Walk {
public:
    Walk(const std::string& pattern, TreeVisitor& visitor) : wildcard_(pattern), visitor_(visitor) {}

    void Run(const std::string& folder) {
        const std::string top = WithoutTrailingSeparators(folder);
        // Any failure to list the starting folder throws; failures below it reach the visitor as
        // Unreadable.
        const DWORD error = List(top, true, true);
        if (error != ERROR_SUCCESS) ThrowForWindowsError(error, folder);
    }

private:
    // Lists one folder: its matching files in name order, then each subfolder the
    // visitor wants, in name order. Returns the error that kept it from being listed.
    DWORD List(const std::string& path, bool withSubfolders, bool top) {
        std::vector<std::string> files;
        std::vector<std::pair<std::string, int>> folders;
        const DWORD error = ListFolder(path, [&](const WIN32_FIND_DATAW& entry) {
            const std::string name = Narrow(entry.cFileName);
            if (IsFolder(entry))
                folders.emplace_back(name, AttributeValue(entry.dwFileAttributes));
            else if (wildcard_.Matches(name))
                files.push_back(name);
        });
        // Below the top, a listing that ended early but found matching files goes on with what it
        // read and returns success; with no files, the error goes back to the caller.
        if (error != ERROR_SUCCESS && (top || files.empty())) return error;
        SortInNameOrder(files);
        for (const std::string& name : files) {
            const std::string filePath = Joined(path, name);
            // Attributes are read again per file rather than taken from the listing, and a file
            // deleted since the listing is skipped.
            const DWORD attributes = ::GetFileAttributesW(LongPath(filePath).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) continue;  // gone meanwhile
            visitor_.File({filePath, name, AttributeValue(attributes)});
        }
        if (!withSubfolders) return ERROR_SUCCESS;
        std::vector<std::string> names;
        for (const auto& folder : folders) names.push_back(folder.first);
        SortInNameOrder(names);
        for (const std::string& name : names) {
            const std::string folderPath = Joined(path, name);
            int attributes = 0;
            // Takes the attributes recorded for that name in the listing, by a linear search over
            // the folder's entries for each subfolder.
            for (const auto& folder : folders)
                if (folder.first == name) attributes = folder.second;
            FileIdentity identity;
            if (!IdentityOf(folderPath, identity)) {
                // IdentityOf restores the last error before returning, so this is the failure of
                // the open or of the information call.
                const DWORD failure = ::GetLastError();
                if (!LeavesFolderOut(failure))
                    visitor_.Unreadable(folderPath + kSeparator, excelfile::text::SystemMessage(failure));
                continue;
            }
            const TreeVisitor::Visit visit = visitor_.Folder({folderPath, name, attributes}, identity);
            // Skip leaves the folder out; any other answer lists its files, and FilesAndSubfolders
            // also goes into its subfolders.
            if (visit == TreeVisitor::Visit::Skip) continue;
            const DWORD failure = List(folderPath, visit == TreeVisitor::Visit::FilesAndSubfolders, false);
            // A subfolder that is denied or vanished is left out silently; other failures are
            // reported with its path and a trailing separator.
            if (failure != ERROR_SUCCESS && !LeavesFolderOut(failure))
                visitor_.Unreadable(folderPath + kSeparator, excelfile::text::SystemMessage(failure));
        }
        return ERROR_SUCCESS;
    }

    WildcardPattern wildcard_;
    TreeVisitor& visitor_;
};

}  // namespace

std::size_t PathLimit() { return kLongPathLimit; }

[[noreturn]] void ThrowForWindowsError(unsigned long error, const std::string& path, bool fileMissing) {
    throw FileSystemFailure(KindOfWindowsError(error, fileMissing), path);
}

FailureKind KindOfWindowsError(unsigned long error, bool fileMissing) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        // The runtime's file functions report a file another program holds as denied.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return FailureKind::NoPermission;
        case ERROR_FILE_NOT_FOUND:
            // ERROR_FILE_NOT_FOUND is a missing file only when the caller looked for one;
            // otherwise it counts as a missing path.
            return fileMissing ? FailureKind::NotFound : FailureKind::PathNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_NETPATH:
            return FailureKind::PathNotFound;
        // Any code not listed becomes a general file access failure.
        default:
            return FailureKind::FileAccess;
    }
}

int WindowsFileSystem::Attributes(const std::string& path) {
    // A missing target throws as a missing file, since fileMissing is set.
    const DWORD attributes = ::GetFileAttributesW(LongPath(WithoutTrailingSeparators(path)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) ThrowForWindowsError(::GetLastError(), path, true);
    return AttributeValue(attributes);
}

bool WindowsFileSystem::Exists(const std::string& path) {
    // An empty path is reported missing without asking the system.
    return !path.empty() &&
           ::GetFileAttributesW(LongPath(WithoutTrailingSeparators(path)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WindowsFileSystem::IsExistingFile(const std::string& path) {
    if (path.empty()) return false;
    // Unlike Exists, the path is used as given, trailing separators included.
    const DWORD attributes = ::GetFileAttributesW(LongPath(path).c_str());
    // Only a file on a disk: a device name (CON, NUL) is no workbook.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

void WindowsFileSystem::ForEachSubFolder(const std::string& folder,
                                         const std::function<void(const std::string& name)>& onName) {
    std::vector<std::string> names;
    const DWORD error = ListFolder(folder, [&](const WIN32_FIND_DATAW& entry) {
        if (IsFolder(entry)) names.push_back(Narrow(entry.cFileName));
    });
    // Names read before a failure are still handed to onName in name order, and the error is
    // thrown only afterwards.
    SortInNameOrder(names);
    for (const auto& name : names) onName(name);
    if (error != ERROR_SUCCESS) ThrowForWindowsError(error, folder);
}

std::vector<std::string> WindowsFileSystem::MatchingFileNames(const std::string& folder, const std::string& pattern) {
    const WildcardPattern wildcard(pattern);
    std::vector<std::string> names;
    const DWORD error = ListFolder(folder, [&](const WIN32_FIND_DATAW& entry) {
        if (IsFolder(entry)) return;
        std::string name = Narrow(entry.cFileName);
        if (wildcard.Matches(name)) names.push_back(std::move(name));
    });
    // Here a failure throws before any name is returned, so a partial listing is discarded.
    if (error != ERROR_SUCCESS) ThrowForWindowsError(error, folder);
    SortInNameOrder(names);
    return names;
}

// IdentityOf opens folders and files alike, so both use the same lookup.
FileIdentity WindowsFileSystem::FolderIdentity(const std::string& path) { return Identity(path); }

FileIdentity WindowsFileSystem::Identity(const std::string& path) {
    FileIdentity identity;
    if (!IdentityOf(path, identity)) ThrowForWindowsError(::GetLastError(), path);
    return identity;
}

void WindowsFileSystem::WalkBelow(const std::string& folder, const std::string& pattern, TreeVisitor& visitor) {
    Walk(pattern, visitor).Run(folder);
}

}  // namespace tolvarin::fs
