/*
 * Gathers what an add from a folder skipped. Every entry is counted, but only the first kNamed are
 * kept, as "PATH: WHY" lines with long paths shortened. Text builds the message from them, and
 * Show displays it only when something was skipped.
 */
#include "filelist/SkippedSummary.h"

namespace tolvarin {

namespace {

// A path over kShownBytes keeps kHeadBytes of its start (where it is) and
// kTailBytes of its end (what it is).
constexpr std::size_t kShownBytes = 160;
constexpr std::size_t kHeadBytes = 40;
constexpr std::size_t kTailBytes = 110;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string ShortenedPath(const std::string& path) {
    // A 300-byte path keeps bytes 0–39 and 190–299 around the three-byte "…", giving 153 bytes in
    // all.
    if (path.size() <= kShownBytes) return path;
    std::size_t headEnd = kHeadBytes;
    while (headEnd > 0 && IsContinuationByte(path[headEnd])) --headEnd;
    std::size_t tailStart = path.size() - kTailBytes;
    while (tailStart < path.size() && IsContinuationByte(path[tailStart])) ++tailStart;
    return path.substr(0, headEnd) + "\xE2\x80\xA6" + path.substr(tailStart);
}

void SkippedSummary::Skipped(const std::string& path, const std::string& why) {
    ++count_;
    // Past kNamed entries, only the count grows.
    if (named_.size() < kNamed) named_.push_back(ShortenedPath(path) + ": " + why);
}

std::string SkippedSummary::Text() const {
    if (count_ == 0) return {};
    std::string text = std::to_string(count_) + " file(s) or folder(s) found in the folder could not be added:\r";
    for (const std::string& line : named_) text += "\r" + line;
    // For example, 13 skipped with 10 named ends with "and 3 more."
    const long long rest = count_ - static_cast<long long>(named_.size());
    if (rest > 0) text += "\rand " + std::to_string(rest) + " more.";
    return text;
}

void SkippedSummary::Show(ui::Prompts& prompts) const {
    if (count_ > 0) prompts.MsgBox(Text(), ui::vbOKOnly + ui::vbExclamation);
}

}  // namespace tolvarin
