#include "platform/excelfile/text/Unicode.h"

#include <algorithm>
#include <utility>

#include "platform/excelfile/text/CharacterProperties.h"

namespace tolvarin::excelfile::text {

namespace {

// Both comparisons upper-case one character at a time (Unicode's simple case
// mapping): "ß" stays one character and never equals "SS".
char32_t Upper(char32_t c) { return SimpleUpperCase(c); }

bool IsSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit < 0xE000; }

constexpr char32_t kLastCodePoint = 0x10FFFF;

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

int CompareAsciiUpper(std::string_view a, std::string_view b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const char u = UpperAscii(a[i]);
        const char v = UpperAscii(b[i]);
        if (u != v) return u < v ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// UTF-8 encoding of any value up to U+10FFFF, surrogates included: the keys below
// hold lone halves of surrogate pairs on purpose.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Appends a folded code point (or code unit) in UTF-8's encoding; the encoding of
// one value is never the start of another's, so keys made of them are equal
// exactly when the values are.
void AppendFolded(std::string& key, char32_t folded) { AppendUtf8(key, folded); }

struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;  // 0: no well-formed character starts here
};

// The well-formed UTF-8 character that starts at byte `at`, by the table of
// well-formed byte sequences in the Unicode Standard (3.9, table 3-7): the second
// byte's range rules out overlong forms, surrogates and values past U+10FFFF.
// A sequence cut short by the end of the bytes is not well-formed either.
Decoded DecodeAt(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const std::size_t left = bytes.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    if (left < length) return {};
    if (byte(1) < low || byte(1) > high) return {};
    code = (code << 6) | (byte(1) & 0x3F);
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        code = (code << 6) | (byte(i) & 0x3F);
    }
    return {code, length};
}

// Calls `each` with every character of well-formed UTF-8 text.
template <typename Each>
void ForEachCodePoint(std::string_view validUtf8, Each each) {
    for (std::size_t at = 0; at < validUtf8.size();) {
        const Decoded decoded = DecodeAt(validUtf8, at);
        each(decoded.code);
        at += decoded.length;
    }
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = DecodeAt(text, at);
        if (decoded.length == 0 || decoded.code == 0) return false;
        at += decoded.length;
    }
    return true;
}

std::optional<std::size_t> FirstNonUtf8Byte(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded decoded = DecodeAt(bytes, at);
        if (decoded.length == 0) return at;
        at += decoded.length;
    }
    return std::nullopt;
}

bool HoldsMultiByteUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (static_cast<unsigned char>(bytes[at]) < 0xC2) continue;  // no lead byte of a well-formed character
        if (DecodeAt(bytes, at).length != 0) return true;
    }
    return false;
}

namespace {

// UTF-16 code units, `unitAt(i)` the i-th of `count`, to UTF-8; shared by the
// converters so that units held as numbers and as bytes follow one rule.
template <typename UnitAt>
std::optional<std::string> Utf8FromUnits(std::size_t count, UnitAt unitAt) {
    std::string utf8;
    utf8.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t unit = unitAt(i);
        // The formats count their characters, so a name holding U+0000 is not text
        // we can carry over either.
        if (unit == 0) return std::nullopt;
        if (!IsSurrogate(unit)) {
            AppendUtf8(utf8, unit);
            continue;
        }
        const bool high = unit < 0xDC00;
        if (!high || i + 1 == count) return std::nullopt;
        const std::uint16_t next = unitAt(i + 1);
        if (next < 0xDC00 || next >= 0xE000) return std::nullopt;
        AppendUtf8(utf8, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (next - 0xDC00));
        ++i;
    }
    return utf8;
}

// The UTF-16 code units of well-formed UTF-8 text, one at a time, so that two
// texts can be compared unit by unit without converting either.
class Utf16Units {
public:
    explicit Utf16Units(std::string_view validUtf8) : text_(validUtf8) {}
    bool Done() const { return low_ == 0 && at_ >= text_.size(); }
    std::uint16_t Next() {
        if (low_ != 0) return std::exchange(low_, std::uint16_t{0});
        const Decoded decoded = DecodeAt(text_, at_);
        at_ += decoded.length;
        const char32_t c = decoded.code;
        if (c < 0x10000) return static_cast<std::uint16_t>(c);
        low_ = static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        return static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10));
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::uint16_t low_ = 0;  // the second half of a surrogate pair, still to come
};

// Calls `each` with the UTF-16 code units of well-formed UTF-8 text, in order.
template <typename Each>
void ForEachUtf16Unit(std::string_view validUtf8, Each each) {
    for (Utf16Units units(validUtf8); !units.Done();) each(units.Next());
}

std::size_t CountUtf16Units(std::string_view validUtf8) {
    std::size_t count = 0;
    ForEachUtf16Unit(validUtf8, [&](std::uint16_t) { ++count; });
    return count;
}

// A code unit as compound-file names compare it. Surrogates stay as they are:
// MS-CFB upper-cases code units, and no character outside the Basic Multilingual
// Plane has a simple upper case inside it.
char32_t FoldedUnit(std::uint16_t unit) { return IsSurrogate(unit) ? unit : Upper(unit); }

}  // namespace

std::optional<std::string> Utf8FromUtf16(const std::vector<std::uint16_t>& units) {
    return Utf8FromUnits(units.size(), [&](std::size_t i) { return units[i]; });
}

std::optional<std::string> Utf8FromUtf16Le(const std::uint8_t* data, std::size_t size) {
    if (size % 2 != 0) return std::nullopt;
    return Utf8FromUnits(size / 2, [&](std::size_t i) {
        return static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    });
}

std::optional<std::vector<std::uint16_t>> Utf16FromUtf8(std::string_view utf8) {
    if (!IsValidUtf8(utf8)) return std::nullopt;
    std::vector<std::uint16_t> units;
    units.reserve(utf8.size());
    ForEachUtf16Unit(utf8, [&](std::uint16_t unit) { units.push_back(unit); });
    return units;
}

std::optional<std::vector<std::uint8_t>> Utf16LeFromUtf8(std::string_view utf8) {
    if (!IsValidUtf8(utf8)) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(utf8.size() * 2);
    ForEachUtf16Unit(utf8, [&](std::uint16_t unit) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    });
    return bytes;
}

std::optional<std::size_t> Utf16Length(std::string_view utf8) {
    if (!IsValidUtf8(utf8)) return std::nullopt;
    return CountUtf16Units(utf8);
}

char32_t CodePointAt(std::string_view validUtf8, std::size_t at, std::size_t& length) {
    const Decoded decoded = DecodeAt(validUtf8, at);
    // A caller that steps by the length moves on even through text that is not
    // UTF-8 after all, one byte at a time.
    length = decoded.length == 0 ? 1 : decoded.length;
    return decoded.length == 0 ? static_cast<unsigned char>(validUtf8[at]) : decoded.code;
}

bool AppendCodePoint(std::string& out, char32_t code) {
    if (code > kLastCodePoint || IsSurrogate(code)) return false;
    AppendUtf8(out, code);
    return true;
}

bool SameVbaName(std::string_view a, std::string_view b) {
    if (IsPlainAscii(a) && IsPlainAscii(b)) return CompareAsciiUpper(a, b) == 0;
    if (!IsValidUtf8(a) || !IsValidUtf8(b)) return a == b;
    std::size_t p = 0, q = 0;
    while (p < a.size() && q < b.size()) {
        const Decoded x = DecodeAt(a, p);
        const Decoded y = DecodeAt(b, q);
        if (Upper(x.code) != Upper(y.code)) return false;
        p += x.length;
        q += y.length;
    }
    return p == a.size() && q == b.size();
}

std::string VbaNameKey(std::string_view name) {
    if (IsPlainAscii(name)) return AsciiUpper(name);
    // Folded text is always UTF-8, so text that is not can be its own key: it then
    // equals only itself, as in the comparison.
    if (!IsValidUtf8(name)) return std::string(name);
    std::string key;
    key.reserve(name.size());
    ForEachCodePoint(name, [&](char32_t c) { AppendFolded(key, Upper(c)); });
    return key;
}

bool IsVbaIdentifier(std::string_view text) {
    if (text.empty() || !IsValidUtf8(text)) return false;
    bool first = true;
    bool fits = true;
    ForEachCodePoint(text, [&](char32_t c) {
        fits = fits && (IsLetter(c) || (!first && (IsDecimalDigit(c) || c == '_')));
        first = false;
    });
    return fits;
}

int CompareCompoundFileNames(std::string_view a, std::string_view b) {
    if (IsPlainAscii(a) && IsPlainAscii(b)) {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return CompareAsciiUpper(a, b);
    }
    if (!IsValidUtf8(a) || !IsValidUtf8(b)) return a.compare(b);
    const std::size_t x = CountUtf16Units(a);
    const std::size_t y = CountUtf16Units(b);
    if (x != y) return x < y ? -1 : 1;
    for (Utf16Units p(a), q(b); !p.Done();) {
        const char32_t u = FoldedUnit(p.Next());
        const char32_t v = FoldedUnit(q.Next());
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
    if (!IsValidUtf8(name)) return kMalformed + std::string(name);
    std::string key;
    key.reserve(name.size());
    ForEachUtf16Unit(name, [&](std::uint16_t unit) { AppendFolded(key, FoldedUnit(unit)); });
    return key;
}

bool SamePartName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

}  // namespace tolvarin::excelfile::text
