/*
 * Wraps another FileSystem and passes each call through, unless a map keyed by the path without
 * trailing separators says to throw a chosen FailureKind or to report a set attribute value
 * instead.
 */
#include "platform/fs/FailureInjection.h"

#include "platform/Failure.h"

namespace tolvarin::fs {

void FailureInjection::FailSubFolders(const std::string& folder, FailureKind kind, int afterNames) {
    subFolderFailures_[WithoutTrailingSeparators(folder)] = {kind, afterNames};
}

void FailureInjection::FailFiles(const std::string& folder, FailureKind kind) {
    fileFailures_[WithoutTrailingSeparators(folder)] = kind;
}

void FailureInjection::FailAttributes(const std::string& path, FailureKind kind, int afterReads) {
    attributeFailures_[WithoutTrailingSeparators(path)] = {kind, afterReads};
}

void FailureInjection::SetAttributes(const std::string& path, int value) {
    attributeValues_[WithoutTrailingSeparators(path)] = value;
}

int FailureInjection::Attributes(const std::string& path) {
    const std::string key = WithoutTrailingSeparators(path);
    if (auto failure = attributeFailures_.find(key); failure != attributeFailures_.end()) {
        // The count lives in the map and drops on every read. With afterReads 2 the first two
        // reads pass, the third throws, and so does every read after it.
        if (failure->second.after-- <= 0) throw FileSystemFailure(failure->second.kind, path);
    }
    if (auto value = attributeValues_.find(key); value != attributeValues_.end()) return value->second;
    return base_.Attributes(path);
}

void FailureInjection::ForEachSubFolder(const std::string& folder,
                                        const std::function<void(const std::string& name)>& onName) {
    auto failure = subFolderFailures_.find(WithoutTrailingSeparators(folder));
    if (failure == subFolderFailures_.end()) return base_.ForEachSubFolder(folder, onName);
    // This is a local copy, so each listing counts down from the configured number again.
    int left = failure->second.after;
    const FailureKind kind = failure->second.kind;
    base_.ForEachSubFolder(folder, [&](const std::string& name) {
        if (left-- <= 0) throw FileSystemFailure(kind, folder);
        onName(name);
    });
    // Reached only when the base ran out of names first. The listing then fails after reporting
    // them all, so it fails whatever the folder holds.
    if (left >= 0) throw FileSystemFailure(kind, folder);
}

std::vector<std::string> FailureInjection::MatchingFileNames(const std::string& folder, const std::string& pattern) {
    if (auto failure = fileFailures_.find(WithoutTrailingSeparators(folder)); failure != fileFailures_.end())
        throw FileSystemFailure(failure->second, folder);
    return base_.MatchingFileNames(folder, pattern);
}

}  // namespace tolvarin::fs
