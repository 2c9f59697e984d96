#pragma once
// The real file system, over POSIX stat/lstat and directory streams.
#include "platform/fs/FileSystem.h"

namespace tolvarin::fs {

class PosixFileSystem : public FileSystem {
public:
    int Attributes(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool IsExistingFile(const std::string& path) override;
    std::optional<int> ExistingFileAttributes(const std::string& path) override;
    void ForEachSubFolder(const std::string& folder,
                          const std::function<void(const std::string& name)>& onName) override;
    std::vector<std::string> MatchingFileNames(const std::string& folder, const std::string& pattern) override;
    FileIdentity FolderIdentity(const std::string& path) override;
    FileIdentity Identity(const std::string& path) override;
    void WalkBelow(const std::string& folder, const std::string& pattern, TreeVisitor& visitor) override;
};

// The failure a POSIX error number stands for: 70 denied, 76 a path that is not
// there (53 instead when fileMissing is given and the last name is missing).
[[noreturn]] void ThrowForErrno(int error, const std::string& path, bool fileMissing = false);
// The kind of a failed call's errno value; fileMissing: the call looked for a file,
// so a missing name is a missing file rather than a missing path.
FailureKind KindOfErrno(int error, bool fileMissing = false);

}  // namespace tolvarin::fs
