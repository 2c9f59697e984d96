#include "scan/AddFolder.h"

#include "platform/fs/FileSystem.h"
#include "platform/fs/NameText.h"

namespace tolvarin {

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

}  // namespace tolvarin
