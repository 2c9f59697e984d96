#pragma once
// A file system that passes everything to another one except what it was told to
// make fail or to report differently. Tests install it with ScopedFileSystem to
// see permission denied or a vanished folder while running as root, and folder
// attributes (system, 22, 1046) that POSIX never produces.
#include <map>
#include <string>

#include "platform/Failure.h"
#include "platform/fs/FileSystem.h"

namespace tolvarin::fs {

class FailureInjection : public FileSystem {
public:
    explicit FailureInjection(FileSystem& base = Current()) : base_(base) {}

    // The subfolder listing of folder fails with kind after reporting the
    // first afterNames subfolders.
    void FailSubFolders(const std::string& folder, FailureKind kind, int afterNames = 0);
    // The file listing of folder fails with kind.
    void FailFiles(const std::string& folder, FailureKind kind);
    // Reading the attributes of path fails with kind, after afterReads reads
    // that succeed.
    void FailAttributes(const std::string& path, FailureKind kind, int afterReads = 0);
    // Reading the attributes of path gives value.
    void SetAttributes(const std::string& path, int value);

    int Attributes(const std::string& path) override;
    bool Exists(const std::string& path) override { return base_.Exists(path); }
    bool IsExistingFile(const std::string& path) override { return base_.IsExistingFile(path); }
    void ForEachSubFolder(const std::string& folder,
                          const std::function<void(const std::string& name)>& onName) override;
    std::vector<std::string> MatchingFileNames(const std::string& folder, const std::string& pattern) override;
    FileIdentity FolderIdentity(const std::string& path) override { return base_.FolderIdentity(path); }
    FileIdentity Identity(const std::string& path) override { return base_.Identity(path); }
    void WalkBelow(const std::string& folder, const std::string& pattern, TreeVisitor& visitor) override {
        base_.WalkBelow(folder, pattern, visitor);
    }

private:
    struct ListingFailure {
        FailureKind kind;
        int after;  // names listed or reads that succeed first
    };
    FileSystem& base_;
    std::map<std::string, ListingFailure> subFolderFailures_;
    std::map<std::string, FailureKind> fileFailures_;
    std::map<std::string, ListingFailure> attributeFailures_;
    std::map<std::string, int> attributeValues_;
};

}  // namespace tolvarin::fs
