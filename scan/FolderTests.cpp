#include "scan/AddFolder.h"

#include "platform/fs/FileSystem.h"
#include "platform/fs/NameText.h"

namespace tolvarin {

namespace {

constexpr int kHiddenSystemFolder = fs::kDirectory | fs::kHidden | fs::kSystem;          // 22
constexpr int kHiddenSystemLink = kHiddenSystemFolder | fs::kReparsePoint;                // 1046

}  // namespace

bool IsFolderPath(const std::string& path) {
    try {
        return (fs::Current().Attributes(path) & fs::kDirectory) != 0;
    } catch (...) {
        return false;
    }
}

bool IsExistingFile(const std::string& path) {
    try {
        return fs::Current().IsExistingFile(path);
    } catch (...) {
        return false;
    }
}

bool HasUnsafeNameChars(const std::string& name) {
    // Names are Unicode here: only what no list row or later path can carry is
    // unsafe. Bytes that are not UTF-8 would come back altered from the list.
    const auto codePoints = fs::DecodeUtf8(name);
    if (!codePoints) return true;
    for (char32_t c : *codePoints) {
        if (c < 32 || (c >= 127 && c <= 159)) return true;
    }
    return false;
}

bool FitsPathLimit(const std::string& path) { return path.size() < fs::PathLimit(); }

bool IsKeptFolderName(const std::string& name) {
    // "?" is an ordinary character in a POSIX name and stays.
    return name.size() < fs::PathLimit() && !HasUnsafeNameChars(name) && name != "." && name != "..";
}

bool PassesFolderAttributeTest(int attributes) {
    return attributes != kHiddenSystemFolder && attributes != kHiddenSystemLink;
}

}  // namespace tolvarin
