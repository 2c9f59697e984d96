#pragma once
// The real file system on Windows, over its UTF-16 calls with long paths, so names
// in any script and paths of any length are reached.
#include "platform/fs/FileSystem.h"

namespace tolvarin::fs {

class WindowsFileSystem : public FileSystem {
public:
    int Attributes(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool IsExistingFile(const std::string& path) override;
    void ForEachSubFolder(const std::string& folder,
                          const std::function<void(const std::string& name)>& onName) override;
    std::vector<std::string> MatchingFileNames(const std::string& folder, const std::string& pattern) override;
    FileIdentity FolderIdentity(const std::string& path) override;
    FileIdentity Identity(const std::string& path) override;
    void WalkBelow(const std::string& folder, const std::string& pattern, TreeVisitor& visitor) override;
};

// The failure a Windows error code stands for: 70 denied, 76 a path that is not
// there (53 instead when fileMissing is given and the last name is missing).
[[noreturn]] void ThrowForWindowsError(unsigned long error, const std::string& path, bool fileMissing = false);
// The kind of a failed call's Windows error code as the file functions report it;
// fileMissing: the call looked for a file, so a missing name is a missing file
// rather than a missing path. The engine's own look at an error code, where a file
// another program holds is in use, is excelfile::win32::KindOfWindowsError.
FailureKind KindOfWindowsError(unsigned long error, bool fileMissing = false);

}  // namespace tolvarin::fs
