/*
 * Encodes code points as UTF-8 and turns UTF-16 units into UTF-8. Utf8FromUtf16 joins each valid
 * surrogate pair into one code point and hands every code point to AppendUtf8. AppendUtf8 turns
 * anything that cannot be encoded into U+FFFD.
 */
#pragma once
// UTF-8 out of code points and UTF-16, for the names and texts the formats store
// as UTF-16 or as numeric references.
#include <cstdint>
#include <string>
#include <vector>

namespace tolvarin::excelfile {

constexpr char32_t kReplacementCharacter = 0xFFFD;

inline void AppendUtf8(std::string& out, char32_t code) {
    // Values above U+10FFFF and lone surrogates have no UTF-8 form, so they become U+FFFD, which
    // is itself written as three bytes.
    if (code >= 0x110000 || (code >= 0xD800 && code < 0xE000)) code = kReplacementCharacter;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // Two bytes carry up to 11 bits: U+00E9 gives 0xC3 (0xC0 | 0xE9 >> 6, which is 3) and then
        // 0xA9 (0x80 | 0x29).
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Unpaired surrogates become the replacement character.
inline std::string Utf8FromUtf16(const std::vector<std::uint16_t>& units) {
    std::string out;
    // One byte per unit is only a lower bound, because multi-byte characters make the string
    // longer.
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        // A high surrogate is joined only with a following low surrogate: D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            // Skips the low surrogate that was just joined.
            ++i;
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace tolvarin::excelfile
