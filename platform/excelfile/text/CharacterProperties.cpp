/*
 * Answers the engine's Unicode questions by binary search in generated tables: upper case from
 * code-to-upper pairs sorted by code, letters and digits from sorted, non-overlapping ranges.
 * ASCII letters are upper-cased inline, without a search.
 */
#include "platform/excelfile/text/CharacterProperties.h"

#include <algorithm>
#include <iterator>

namespace tolvarin::excelfile::text {

namespace {

struct UpperCasePair {
    char32_t code;
    char32_t upper;
};

struct CodePointRange {
    char32_t first;
    char32_t last;
};

#include "platform/excelfile/text/CharacterTables.inc"

template <std::size_t N>
bool InRanges(const CodePointRange (&ranges)[N], char32_t c) {
    // Finds the first range that starts after c. c lies in the range just before it when c is at
    // or below that range's end. For example, with ranges starting at 0x41 and 0x61, c=0x42 checks
    // the first range.
    const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                        [](char32_t value, const CodePointRange& range) { return value < range.first; });
    return after != std::begin(ranges) && c <= std::prev(after)->last;
}

}  // namespace

char32_t SimpleUpperCase(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    const auto at = std::lower_bound(std::begin(kUpperCase), std::end(kUpperCase), c,
                                     [](const UpperCasePair& pair, char32_t value) { return pair.code < value; });
    // Code points absent from the table are their own upper case.
    return at != std::end(kUpperCase) && at->code == c ? at->upper : c;
}

bool IsLetter(char32_t c) { return InRanges(kLetters, c); }

bool IsDecimalDigit(char32_t c) { return InRanges(kDecimalDigits, c); }

}  // namespace tolvarin::excelfile::text
