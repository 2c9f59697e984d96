#pragma once
// Wildcard names: "*" any run of characters, "?" exactly one, letters compared
// without regard to case. "*.*" takes every name, with a dot or without.
#include <string>
#include <string_view>
#include <vector>

namespace tolvarin::fs {

class WildcardPattern {
public:
    explicit WildcardPattern(std::string_view pattern);
    bool Matches(std::string_view name) const;

private:
    bool everything_ = false;
    std::u32string pattern_;
};

// Puts names in the order listings return them: by their case-folded text, ties by bytes.
void SortInNameOrder(std::vector<std::string>& names);

}  // namespace tolvarin::fs
