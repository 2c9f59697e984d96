/*
 * Matches names against wildcard patterns and sorts names, both on the text FoldedName gives, so
 * matching and listing order treat letters alike. The pattern is folded once when a
 * WildcardPattern is built; each name is folded again on every match and every sort.
 */
#include "platform/fs/Wildcard.h"

#include <algorithm>
#include <utility>

#include "platform/fs/NameText.h"

namespace tolvarin::fs {

WildcardPattern::WildcardPattern(std::string_view pattern)
    : everything_(pattern == "*.*" || pattern == "*"), pattern_(FoldedName(pattern)) {}

bool WildcardPattern::Matches(std::string_view name) const {
    if (everything_) return true;
    const std::u32string text = FoldedName(name);
    // Greedy match that backs up to the last star on a mismatch: linear for the
    // usual "*.ext" and never exponential.
    std::size_t t = 0, p = 0;
    std::size_t starP = std::u32string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern_.size() && (pattern_[p] == U'?' || pattern_[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern_.size() && pattern_[p] == U'*') {
            starP = p++;
            starT = t;
        } else if (starP != std::u32string::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern_.size() && pattern_[p] == U'*') ++p;
    return p == pattern_.size();
}

void SortInNameOrder(std::vector<std::string>& names) {
    std::vector<std::pair<std::u32string, std::string>> keyed;
    keyed.reserve(names.size());
    for (auto& name : names) keyed.emplace_back(FoldedName(name), std::move(name));
    // Pairs compare by folded key first, so the original bytes only settle names that fold alike.
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

}  // namespace tolvarin::fs
