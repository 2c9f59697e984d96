#include "platform/fs/PortableFileNames.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "platform/fs/NameText.h"

namespace tolvarin::fs {

namespace {

// The longest name, in bytes, that the common file systems all take (ext4, XFS,
// Btrfs and APFS count bytes; NTFS counts UTF-16 units, never more than bytes).
constexpr std::size_t kLongestFileName = 255;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Hidden on POSIX systems; dropped from the end by Windows.
void GuardEnds(std::string& stem) {
    if (stem.front() == '.') stem.front() = '_';
    if (stem.back() == '.' || stem.back() == ' ') stem.back() = '_';
}

bool IsForbiddenAscii(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string PortableStem(const std::string& name) {
    const bool utf8 = DecodeUtf8(name).has_value();
    std::string stem;
    for (unsigned char c : name) stem += (IsForbiddenAscii(c) || (!utf8 && c >= 0x80)) ? '_' : static_cast<char>(c);
    if (stem.empty()) return "_";
    GuardEnds(stem);
    return stem;
}

// stem + suffix + dotted, the stem cut at the start of a character where the
// whole would be longer than a file system takes.
std::string FittedName(const std::string& stem, const std::string& suffix, const std::string& dotted) {
    const std::size_t room = kLongestFileName - std::min(kLongestFileName - 1, suffix.size() + dotted.size());
    if (stem.size() <= room) return stem + suffix + dotted;
    std::size_t cut = room;
    while (cut > 1 && IsContinuationByte(stem[cut])) --cut;
    std::string kept = stem.substr(0, cut);
    GuardEnds(kept);
    return kept + suffix + dotted;
}

}  // namespace

std::vector<std::string> PortableFileNames(const std::vector<NameAndExtension>& entries) {
    std::vector<std::string> names;
    std::set<std::u32string> taken;
    // For each stem and extension, the copy number the search goes on from: every
    // one below it is taken, and names once taken stay so, so that many names alike
    // cost no more each than the first.
    std::map<std::pair<std::u32string, std::u32string>, int> nextCopy;
    for (const NameAndExtension& entry : entries) {
        const std::string stem = PortableStem(entry.name);
        const std::string dotted = entry.extension.empty() ? "" : "." + entry.extension;
        std::string name = FittedName(stem, "", dotted);
        int& copy = nextCopy.try_emplace({FoldedName(stem), FoldedName(dotted)}, 2).first->second;
        for (; taken.count(FoldedName(name)) != 0; ++copy) name = FittedName(stem, "~" + std::to_string(copy), dotted);
        taken.insert(FoldedName(name));
        names.push_back(name);
    }
    return names;
}

}  // namespace tolvarin::fs
