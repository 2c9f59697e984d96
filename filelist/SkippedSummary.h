#pragma once
// The window's account of what an add from a folder found but could not add: the
// first few entries by name and the count of the rest, shown in one message once
// the add is over.
#include <string>
#include <vector>

#include "platform/ui/Prompts.h"
#include "scan/SkippedEntries.h"

namespace tolvarin {

class SkippedSummary : public SkippedEntries {
public:
    // Entries named in the message; past them only their number. Ten lines of
    // shortened paths still fit a message box on a small screen.
    static constexpr std::size_t kNamed = 10;

    void Skipped(const std::string& path, const std::string& why) override;
    long long Count() const { return count_; }
    // The message, or "" when nothing was skipped.
    std::string Text() const;
    // Shows the message, when there is one.
    void Show(ui::Prompts& prompts) const;

private:
    std::vector<std::string> named_;  // "PATH: WHY", the path shortened
    long long count_ = 0;
};

// The path as a message line can show it: a long one keeps its beginning and its
// end, joined by "…", without cutting a character in two.
std::string ShortenedPath(const std::string& path);

}  // namespace tolvarin
