#include "platform/fs/NameText.h"

#include "platform/fs/FoldCase.h"

namespace tolvarin::fs {

namespace {

// Reads one code point at text[i]; returns its length, or 0 when the bytes there
// are not well-formed UTF-8 (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t ReadCodePoint(std::string_view text, std::size_t i, char32_t& out) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t length;
    char32_t value;
    char32_t least;
    if ((lead & 0xE0) == 0xC0) { length = 2; value = lead & 0x1F; least = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; value = lead & 0x0F; least = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; value = lead & 0x07; least = 0x10000; }
    else return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return length;
}

}  // namespace

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        std::size_t length = ReadCodePoint(text, i, c);
        if (length == 0) return std::nullopt;
        out.push_back(c);
        i += length;
    }
    return out;
}

std::u32string FoldedName(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        std::size_t length = ReadCodePoint(text, i, c);
        if (length == 0) {
            // Beyond every code point, so it can only equal the same stray byte.
            out.push_back(0x110000 + static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        out.push_back(FoldCodePoint(c));
        i += length;
    }
    return out;
}

}  // namespace tolvarin::fs
