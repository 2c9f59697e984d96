#include "platform/excelfile/text/Unicode.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace tolvarin::excelfile::text {

namespace {

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};

// Both comparisons upper-case one character at a time (Unicode's simple case
// mapping): "ß" stays one character and never equals "SS".
gunichar Upper(gunichar c) { return g_unichar_toupper(c); }

bool IsSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit < 0xE000; }

// Nearly every name a workbook holds is ASCII, where one byte is one character and
// one UTF-16 unit and upper case is ASCII's own; comparing such names without
// decoding them keeps a batch run's thousands of comparisons cheap. U+0000 is left
// to the general rule, which takes text holding it as malformed.
bool IsPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; });
}

// ASCII's own upper case, inline: names are folded and compared by the thousand.
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = UpperAscii(c);
    return upper;
}

// Appends a folded code point (or code unit) in UTF-8's encoding; the encoding of
// one value is never the start of another's, so keys made of them are equal
// exactly when the values are.
void AppendFolded(std::string& key, gunichar folded) {
    char buffer[6];
    key.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(folded, buffer)));
}

int CompareAsciiUpper(std::string_view a, std::string_view b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const char u = UpperAscii(a[i]);
        const char v = UpperAscii(b[i]);
        if (u != v) return u < v ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    return g_utf8_validate_len(text.data(), static_cast<gsize>(text.size()), nullptr);
}

std::optional<std::size_t> FirstNonUtf8Byte(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const gchar* end = nullptr;
        if (g_utf8_validate_len(bytes.data() + at, static_cast<gsize>(bytes.size() - at), &end)) return std::nullopt;
        at = static_cast<std::size_t>(end - bytes.data());
        if (bytes[at] != '\0') return at;
        ++at;  // glib stops at U+0000, which is well-formed all the same
    }
    return std::nullopt;
}

bool HoldsMultiByteUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (static_cast<unsigned char>(bytes[at]) < 0xC2) continue;  // no lead byte of a well-formed character
        const gunichar c = g_utf8_get_char_validated(bytes.data() + at, static_cast<gssize>(bytes.size() - at));
        if (c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2)) return true;
    }
    return false;
}

std::optional<std::string> Utf8FromUtf16(const std::vector<std::uint16_t>& units) {
    if (units.empty()) return std::string();
    // glib would stop at an embedded U+0000; the formats count their characters,
    // so a name holding one is not text we can carry over either.
    for (std::uint16_t unit : units)
        if (unit == 0) return std::nullopt;
    glong written = 0;
    std::unique_ptr<gchar, GFree> utf8(g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(units.data()),
                                                        static_cast<glong>(units.size()), nullptr, &written, nullptr));
    if (!utf8) return std::nullopt;
    return std::string(utf8.get(), static_cast<std::size_t>(written));
}

std::optional<std::string> Utf8FromUtf16Le(const std::uint8_t* data, std::size_t size) {
    if (size % 2 != 0) return std::nullopt;
    std::vector<std::uint16_t> units(size / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return Utf8FromUtf16(units);
}

std::optional<std::vector<std::uint16_t>> Utf16FromUtf8(std::string_view utf8) {
    if (!IsValidUtf8(utf8)) return std::nullopt;
    if (utf8.empty()) return std::vector<std::uint16_t>();
    glong written = 0;
    std::unique_ptr<gunichar2, GFree> utf16(
        g_utf8_to_utf16(utf8.data(), static_cast<glong>(utf8.size()), nullptr, &written, nullptr));
    if (!utf16) return std::nullopt;
    return std::vector<std::uint16_t>(utf16.get(), utf16.get() + written);
}

std::optional<std::vector<std::uint8_t>> Utf16LeFromUtf8(std::string_view utf8) {
    const auto units = Utf16FromUtf8(utf8);
    if (!units) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(units->size() * 2);
    for (std::uint16_t unit : *units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

char32_t CodePointAt(std::string_view validUtf8, std::size_t at, std::size_t& length) {
    const char* start = validUtf8.data() + at;
    length = static_cast<std::size_t>(g_utf8_next_char(start) - start);
    return g_utf8_get_char(start);
}

bool AppendCodePoint(std::string& out, char32_t code) {
    if (code > 0x10FFFF || IsSurrogate(code)) return false;
    char buffer[6];
    const gint length = g_unichar_to_utf8(static_cast<gunichar>(code), buffer);
    out.append(buffer, static_cast<std::size_t>(length));
    return true;
}

bool SameVbaName(std::string_view a, std::string_view b) {
    if (IsPlainAscii(a) && IsPlainAscii(b)) return CompareAsciiUpper(a, b) == 0;
    if (!IsValidUtf8(a) || !IsValidUtf8(b)) return a == b;
    const char* p = a.data();
    const char* q = b.data();
    const char* const pEnd = p + a.size();
    const char* const qEnd = q + b.size();
    while (p < pEnd && q < qEnd) {
        if (Upper(g_utf8_get_char(p)) != Upper(g_utf8_get_char(q))) return false;
        p = g_utf8_next_char(p);
        q = g_utf8_next_char(q);
    }
    return p == pEnd && q == qEnd;
}

std::string VbaNameKey(std::string_view name) {
    if (IsPlainAscii(name)) return AsciiUpper(name);
    // Folded text is always UTF-8, so text that is not can be its own key: it then
    // equals only itself, as in the comparison.
    if (!IsValidUtf8(name)) return std::string(name);
    std::string key;
    key.reserve(name.size());
    for (const char* at = name.data(); at != name.data() + name.size(); at = g_utf8_next_char(at))
        AppendFolded(key, Upper(g_utf8_get_char(at)));
    return key;
}

bool IsVbaIdentifier(std::string_view text) {
    if (text.empty() || !IsValidUtf8(text)) return false;
    bool first = true;
    for (const char* at = text.data(); at != text.data() + text.size(); at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        const bool fits = g_unichar_isalpha(c) || (!first && (g_unichar_isdigit(c) || c == '_'));
        if (!fits) return false;
        first = false;
    }
    return true;
}

int CompareCompoundFileNames(std::string_view a, std::string_view b) {
    if (IsPlainAscii(a) && IsPlainAscii(b)) {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return CompareAsciiUpper(a, b);
    }
    const auto x = Utf16FromUtf8(a);
    const auto y = Utf16FromUtf8(b);
    if (!x || !y) return a.compare(b);
    if (x->size() != y->size()) return x->size() < y->size() ? -1 : 1;
    for (std::size_t i = 0; i < x->size(); ++i) {
        // Surrogates stay as they are: MS-CFB upper-cases code units, and no
        // character outside the Basic Multilingual Plane has a simple upper case
        // inside it.
        const gunichar u = IsSurrogate((*x)[i]) ? (*x)[i] : Upper((*x)[i]);
        const gunichar v = IsSurrogate((*y)[i]) ? (*y)[i] : Upper((*y)[i]);
        if (u != v) return u < v ? -1 : 1;
    }
    return 0;
}

std::string CompoundFileNameKey(std::string_view name) {
    // A folded name of UTF-16 code units holds each half of a surrogate pair on its
    // own, in an encoding that malformed text may hold too; a first byte that no
    // UTF-8 text starts with keeps the two kinds apart.
    constexpr char kMalformed = '\xFF';
    if (IsPlainAscii(name)) return AsciiUpper(name);
    const auto units = Utf16FromUtf8(name);
    if (!units) return kMalformed + std::string(name);
    std::string key;
    key.reserve(name.size());
    for (const std::uint16_t unit : *units) AppendFolded(key, IsSurrogate(unit) ? unit : Upper(unit));
    return key;
}

bool SamePartName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
    return true;
}

}  // namespace tolvarin::excelfile::text
