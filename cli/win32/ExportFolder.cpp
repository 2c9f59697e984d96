#include "cli/ExportFolder.h"

#include <windows.h>

#include <random>

#include "platform/excelfile/text/WidePaths.h"

namespace tolvarin::cli {

namespace {

using excelfile::text::LongPath;
using excelfile::text::SystemMessage;

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + SystemMessage(::GetLastError());
}

// The hidden name a file's new content is written under: short and of one length,
// so that whatever name the folder takes for the file leaves room for it.
constexpr const char* kTemporaryPrefix = ".~tolvarin-";
constexpr std::size_t kTemporaryLetters = 6;
constexpr int kNameAttempts = 100;

std::string TemporaryName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::random_device device;
    std::string name = kTemporaryPrefix;
    for (std::size_t i = 0; i < kTemporaryLetters; ++i) name += kLetters[device() % (sizeof kLetters - 1)];
    return name;
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD wrote = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!::WriteFile(file, bytes.data() + done, want, &wrote, nullptr) || wrote == 0) return false;
        done += wrote;
    }
    return true;
}

// Makes the folder and any missing above it; true when this call made the last.
bool MakeFolders(const std::wstring& folder, DWORD& error) {
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return true;
    error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) error = ERROR_SUCCESS;
        return false;
    }
    if (error != ERROR_PATH_NOT_FOUND) return false;
    const std::size_t slash = folder.find_last_of(L'\\');
    if (slash == std::wstring::npos) return false;
    error = ERROR_SUCCESS;
    MakeFolders(folder.substr(0, slash), error);
    if (error != ERROR_SUCCESS) return false;
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return true;
    error = ::GetLastError();
    return false;
}

}  // namespace

std::string ReadOnlyRefusal(const std::vector<std::string>& paths) {
    std::string named;
    for (const std::string& path : paths) named += (named.empty() ? "" : ", ") + path;
    if (paths.size() == 1)
        return named + " is read-only, so it is not replaced. Clear its read-only attribute or export into another "
                       "folder.";
    return named + " are read-only, so they are not replaced. Clear their read-only attribute or export into "
                   "another folder.";
}

// Windows has no folder descriptors; the folder's long path stands for it, and
// each new file replaces the old one by a rename that leaves no moment without it.
// The new file gets the folder's inherited rights, as every file made there.
ExportFolder::ExportFolder(const std::string& folder) : path_(folder) {
    const std::wstring wide = LongPath(folder);
    DWORD error = ERROR_SUCCESS;
    made_ = !wide.empty() && MakeFolders(wide, error);
    if (wide.empty() || error != ERROR_SUCCESS)
        throw Stop{"cannot make the folder " + folder + ": " + SystemMessage(wide.empty() ? ERROR_INVALID_NAME : error)};
}

ExportFolder::~ExportFolder() {
    for (const Pending& file : pending_) ::DeleteFileW(LongPath(PathOf(file.temporary)).c_str());
}

std::string ExportFolder::PathOf(const std::string& name) const {
    if (!path_.empty() && (path_.back() == '\\' || path_.back() == '/')) return path_ + name;
    return path_ + "\\" + name;
}

std::optional<ExistingFile> ExportFolder::Existing(const std::string& name) const {
    const DWORD attributes = ::GetFileAttributesW(LongPath(PathOf(name)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
        return std::nullopt;
    return ExistingFile{(attributes & FILE_ATTRIBUTE_READONLY) != 0, 0, 0, 0};
}

void ExportFolder::Write(const std::string& name, const std::string& bytes, const std::optional<ExistingFile>& existing) {
    const std::string path = PathOf(name);
    if (existing && existing->readOnly) throw Stop{ReadOnlyRefusal({path})};
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string temporary;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = TemporaryName();
        file = ::CreateFileW(LongPath(PathOf(temporary)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && (::GetLastError() != ERROR_FILE_EXISTS || attempt > kNameAttempts))
            throw Stop{SystemError("cannot write", path)};
    }
    pending_.push_back({temporary, name});
    // Each file reaches the disk before any takes its name: Windows has no flush of
    // a whole file system for a program.
    const bool written = WriteAll(file, bytes) && ::FlushFileBuffers(file);
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    ::SetLastError(error);
    if (!written) throw Stop{SystemError("cannot write", path)};
}

void ExportFolder::PutInPlace(const std::function<void(const std::string& name)>& placed) {
    while (!pending_.empty()) {
        const Pending file = pending_.front();
        if (!::MoveFileExW(LongPath(PathOf(file.temporary)).c_str(), LongPath(PathOf(file.name)).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw Stop{SystemError("cannot replace", PathOf(file.name))};
        pending_.pop_front();
        placed(file.name);
    }
}

// Each rename was written through already.
void ExportFolder::Flush() {}

}  // namespace tolvarin::cli
