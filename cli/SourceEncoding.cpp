/*
 * Turns a source file's bytes into UTF-8 text, in an encoding named with --encoding or in one
 * found by looking. Detection goes by byte order mark first. Bytes that are all UTF-8 are accepted
 * as they are, a mix of UTF-8 characters and stray bytes is refused, and anything else is read as
 * Windows-1252. A named encoding is first checked against any mark the file carries. Text that
 * cannot be decoded throws SourceRefusal, whose message names the offending byte or unit and its
 * offset.
 */
#include "cli/SourceEncoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/excelfile/text/Ascii.h"
#include "platform/excelfile/text/Unicode.h"
#include "platform/excelfile/vba/CodePage.h"

namespace tolvarin::cli {

namespace {

namespace text = excelfile::text;

constexpr int kWindowsWesternCodePage = 1252;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF", kUtf16LeMark = "\xFF\xFE", kUtf16BeMark = "\xFE\xFF";
// What the code page leaves undefined decodes to U+FFFD.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool StartsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

// The encoding whose byte order mark the file starts with.
std::optional<SourceEncoding> MarkedEncoding(std::string_view bytes) {
    // Only the leading bytes are compared. A file shorter than a mark never matches, since substr
    // then yields fewer bytes.
    if (StartsWith(bytes, kUtf8Mark)) return SourceEncoding::kUtf8;
    if (StartsWith(bytes, kUtf16LeMark) || StartsWith(bytes, kUtf16BeMark)) return SourceEncoding::kUtf16;
    return std::nullopt;
}

std::string NameOf(SourceEncoding encoding) {
    switch (encoding) {
        case SourceEncoding::kUtf8: return "UTF-8";
        case SourceEncoding::kUtf16: return "UTF-16";
        case SourceEncoding::kWindows1252: return "Windows-1252";
        case SourceEncoding::kDetect: break;
    }
    // Reached only for kDetect.
    return "an encoding found by looking";
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    // For example, Hex(0xE9, 2) gives "0xE9" and Hex(0xD800, 4) gives "0xD800". The 16-byte buffer
    // holds any unsigned value in hex.
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// "byte 0xE9 at offset 1234 (line 12)", the offset counted from 0 at the file's first
// byte and lines ended by CR LF, CR or LF: where a hex editor or a text editor finds it.
std::string BytePlace(std::string_view bytes, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset; ++i)
        if (bytes[i] == '\n' || (bytes[i] == '\r' && bytes[i + 1] != '\n')) ++line;
    return "byte " + Hex(static_cast<unsigned char>(bytes[offset]), 2) + " at offset " + std::to_string(offset) +
           " (line " + std::to_string(line) + ")";
}

// The bytes after a UTF-8 byte order mark, if any, when every one is UTF-8; else the
// refusal names the first byte that is not, between `saying` and `advice`.
std::string Utf8Text(std::string_view bytes, const std::string& saying, const std::string& advice = "") {
    // The refusal's offset counts from the file's start, mark included, so start is added back to
    // the index found.
    const std::size_t start = StartsWith(bytes, kUtf8Mark) ? kUtf8Mark.size() : 0;
    if (const auto bad = text::FirstNonUtf8Byte(bytes.substr(start)))
        throw SourceRefusal{saying + BytePlace(bytes, start + *bad) + " is not UTF-8" + advice};
    return std::string(bytes.substr(start));
}

bool IsHighSurrogate(std::uint16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

std::string Utf16Text(std::string_view bytes) {
    // start is 2 whenever the file is marked, since both UTF-16 marks are two bytes long.
    const bool marked = MarkedEncoding(bytes) == SourceEncoding::kUtf16;
    const bool bigEndFirst = StartsWith(bytes, kUtf16BeMark);
    const std::size_t start = marked ? kUtf16LeMark.size() : 0;
    // An odd count cannot be whole units; for example, a marked file of 7 bytes leaves 5.
    if ((bytes.size() - start) % 2 != 0)
        throw SourceRefusal{std::string(marked ? "it is marked as UTF-16" : "it is read as UTF-16") +
                            " but holds an odd number of bytes"};
    std::vector<std::uint16_t> units((bytes.size() - start) / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[start + 2 * i]);
        const auto second = static_cast<unsigned char>(bytes[start + 2 * i + 1]);
        // Unmarked files are read little-endian; for example, bytes 41 00 become unit 0x0041.
        units[i] = static_cast<std::uint16_t>(bigEndFirst ? (first << 8 | second) : (second << 8 | first));
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Any zero unit refuses the whole file, whether or not surrogates follow.
        if (units[i] == 0) throw SourceRefusal{"it holds NUL characters, so it is no text"};
        // A high surrogate directly followed by a low one is a valid pair, and both are stepped
        // over.
        if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            ++i;
            continue;
        }
        // A lone half, or a low one before its high, is refused with its byte offset. For example,
        // unit 2 after a mark is at offset 2 + 4 = 6.
        if (IsHighSurrogate(units[i]) || IsLowSurrogate(units[i]))
            throw SourceRefusal{"it is not UTF-16 text: the unit " + Hex(units[i], 4) + " at offset " +
                                std::to_string(start + 2 * i) + " is half of a character without its other half"};
    }
    const std::optional<std::string> decoded = text::Utf8FromUtf16(units);
    if (!decoded) throw SourceRefusal{"it is not UTF-16 text"};
    return *decoded;
}

std::string Windows1252Text(std::string_view bytes, bool strict) {
    const std::string decoded = excelfile::vba::DecodeCodePage(std::string(bytes), kWindowsWesternCodePage);
    // Detection passes strict false and keeps whatever the code page yields, U+FFFD included.
    // Strict mode looks for the culprit only when a replacement character shows up.
    if (!strict || decoded.find(kReplacementCharacter) == std::string::npos) return decoded;
    // The few bytes the code page leaves undefined, asked of the code page itself once.
    static const std::array<bool, 256> undefined = [] {
        std::array<bool, 256> table{};
        for (unsigned byte = 0x80; byte < table.size(); ++byte)
            table[byte] = excelfile::vba::DecodeCodePage(std::string(1, static_cast<char>(byte)),
                                                         kWindowsWesternCodePage) == kReplacementCharacter;
        return table;
    }();
    // The first undefined byte is found by its place in the raw bytes, not in the decoded text, so
    // BytePlace can name it.
    for (std::size_t at = 0; at < bytes.size(); ++at)
        if (undefined[static_cast<unsigned char>(bytes[at])])
            throw SourceRefusal{"it is not Windows-1252 text: " + BytePlace(bytes, at) +
                                " stands for no character in Windows-1252"};
    return decoded;
}

}  // namespace

std::optional<SourceEncoding> SourceEncodingNamed(const std::string& name) {
    // Compares without regard to ASCII case, so "UTF-8" and "utf-8" both match. Any other name
    // gives nothing.
    const std::string lower = excelfile::text::AsciiLower(name);
    if (lower == "utf-8") return SourceEncoding::kUtf8;
    if (lower == "utf-16") return SourceEncoding::kUtf16;
    if (lower == "windows-1252") return SourceEncoding::kWindows1252;
    return std::nullopt;
}

std::string DecodeSource(const std::string& bytes, SourceEncoding encoding) {
    const std::optional<SourceEncoding> marked = MarkedEncoding(bytes);
    if (encoding == SourceEncoding::kDetect) {
        // A UTF-8 mark commits to UTF-8, so a bad byte after it is refused rather than read as
        // Windows-1252.
        if (marked == SourceEncoding::kUtf8) return Utf8Text(bytes, "it is marked as UTF-8 but ");
        if (marked == SourceEncoding::kUtf16) return Utf16Text(bytes);
        // All-UTF-8 bytes, pure ASCII included, are returned unchanged.
        if (!text::FirstNonUtf8Byte(bytes)) return bytes;
        if (text::HoldsMultiByteUtf8(bytes))  // refused: the file is not UTF-8 throughout
            return Utf8Text(bytes, "it holds UTF-8 characters, but ",
                            "; mend that byte, or name the file's encoding with --encoding");
        // Reached only when the bytes hold no multi-byte UTF-8 sequence; for example, a lone 0xE9
        // in ASCII text is read as Windows-1252, leniently.
        return Windows1252Text(bytes, false);
    }
    // A mark that disagrees with --encoding is refused before any decoding; for example, a UTF-8
    // mark with --encoding windows-1252.
    if (marked && *marked != encoding)
        throw SourceRefusal{"it starts with the byte order mark of " + NameOf(*marked) + ", not of " +
                            NameOf(encoding) + " as --encoding says"};
    switch (encoding) {
        case SourceEncoding::kUtf8: return Utf8Text(bytes, "it is not UTF-8 text: ");
        case SourceEncoding::kUtf16: return Utf16Text(bytes);
        case SourceEncoding::kWindows1252: return Windows1252Text(bytes, true);
        case SourceEncoding::kDetect: break;
    }
    return bytes;
}

}  // namespace tolvarin::cli
