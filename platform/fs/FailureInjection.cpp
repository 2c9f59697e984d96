#include "platform/fs/FailureInjection.h"

#include "platform/Failure.h"

namespace tolvarin::fs {

namespace {

std::string Describe(long number, const std::string& path) {
    switch (number) {
        case errors::kPermissionDenied: return "Permission denied: " + path;
        case errors::kPathNotFound: return "Path not found: " + path;
        case errors::kFileNotFound: return "File not found: " + path;
        default: return "Path/File access error: " + path;
    }
}

}  // namespace

void FailureInjection::FailSubFolders(const std::string& folder, long number, int afterNames) {
    subFolderFailures_[WithoutTrailingSeparators(folder)] = {number, afterNames};
}

void FailureInjection::FailFiles(const std::string& folder, long number) {
    fileFailures_[WithoutTrailingSeparators(folder)] = number;
}

void FailureInjection::FailAttributes(const std::string& path, long number, int afterReads) {
    attributeFailures_[WithoutTrailingSeparators(path)] = {number, afterReads};
}

void FailureInjection::SetAttributes(const std::string& path, int value) {
    attributeValues_[WithoutTrailingSeparators(path)] = value;
}

int FailureInjection::Attributes(const std::string& path) {
    const std::string key = WithoutTrailingSeparators(path);
    if (auto failure = attributeFailures_.find(key); failure != attributeFailures_.end()) {
        if (failure->second.after-- <= 0) throw Failure(failure->second.number, Describe(failure->second.number, path));
    }
    if (auto value = attributeValues_.find(key); value != attributeValues_.end()) return value->second;
    return base_.Attributes(path);
}

void FailureInjection::ForEachSubFolder(const std::string& folder,
                                        const std::function<void(const std::string& name)>& onName) {
    auto failure = subFolderFailures_.find(WithoutTrailingSeparators(folder));
    if (failure == subFolderFailures_.end()) return base_.ForEachSubFolder(folder, onName);
    int left = failure->second.after;
    const long number = failure->second.number;
    base_.ForEachSubFolder(folder, [&](const std::string& name) {
        if (left-- <= 0) throw Failure(number, Describe(number, folder));
        onName(name);
    });
    if (left >= 0) throw Failure(number, Describe(number, folder));
}

std::vector<std::string> FailureInjection::MatchingFileNames(const std::string& folder, const std::string& pattern) {
    if (auto failure = fileFailures_.find(WithoutTrailingSeparators(folder)); failure != fileFailures_.end())
        throw Failure(failure->second, Describe(failure->second, folder));
    return base_.MatchingFileNames(folder, pattern);
}

}  // namespace tolvarin::fs
