#include "platform/excelfile/vba/CodePage.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Failure.h"
#include "platform/excelfile/vba/SingleByteText.h"
#include "platform/excelfile/text/Unicode.h"

// Windows converts between its code pages itself (MultiByteToWideChar and
// WideCharToMultiByte through UTF-16); the code pages taken and the 1252 rule are
// those of every other system.
namespace tolvarin::excelfile::vba {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// The code pages VBA projects are written in that this program converts; any other
// is read as 1252 (CodePage.h says why).
UINT Supported(int codePage) {
    switch (codePage) {
        case 874: case 932: case 936: case 949: case 950:
        case 1250: case 1251: case 1252: case 1253: case 1254:
        case 1255: case 1256: case 1257: case 1258:
        case 10000: case 10007: case 10029: case 20127:
        case 28591: case 28592: case 28595: case 28597: case 28605:
        case 65001:
            return static_cast<UINT>(codePage);
        default:
            return 1252;
    }
}

// Windows maps the bytes its own single-byte code pages leave undefined to the C1
// control of the same number (0x81 to U+0081 in 1252), and ASCII's upper half to
// the lower; neither is a character of the code page.
bool IsUndefinedPosition(UINT codePage, unsigned char byte, char32_t decoded) {
    if (codePage == 20127) return byte >= 0x80;
    const bool windowsPage = codePage == 874 || (codePage >= 1250 && codePage <= 1258);
    return windowsPage && byte >= 0x80 && byte <= 0x9F && decoded == byte;
}

bool IsSingleByte(UINT codePage) {
    return codePage != 932 && codePage != 936 && codePage != 949 && codePage != 950 && codePage != 65001;
}

// UTF-8 of the UTF-16 the bytes stand for, or nothing when the code page leaves
// them undefined.
bool DecodeStrictly(UINT codePage, const char* bytes, int length, std::string& out) {
    const int units = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0);
    if (units <= 0) return false;
    std::vector<std::uint16_t> wide(static_cast<std::size_t>(units));
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, reinterpret_cast<wchar_t*>(wide.data()), units);
    const std::optional<std::string> utf8 = text::Utf8FromUtf16(wide);
    if (!utf8) return false;
    out += *utf8;
    return true;
}

const ByteTable& TableFor(UINT codePage) {
    static std::mutex mutex;
    static std::map<UINT, std::unique_ptr<ByteTable>> tables;
    const std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<ByteTable>& table = tables[codePage];
    if (!table) {
        table = std::make_unique<ByteTable>();
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            std::string out;
            std::size_t length = 0;
            const bool defined = DecodeStrictly(codePage, &byte, 1, out) && !out.empty() &&
                                 !IsUndefinedPosition(codePage, static_cast<unsigned char>(b),
                                                      text::CodePointAt(out, 0, length));
            (*table)[static_cast<std::size_t>(b)] = defined ? out : kReplacement;
        }
    }
    return *table;
}

// The length of the character that begins at bytes[at] in a multi-byte code page.
std::size_t CharacterLength(UINT codePage, std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 1;
    if (codePage == 65001)
        length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    else if (::IsDBCSLeadByteEx(codePage, lead))
        length = 2;
    return std::min(length, bytes.size() - at);
}

}  // namespace

std::string DecodeCodePage(std::string_view bytes, int codePage) {
    const UINT windows = Supported(codePage);
    if (IsSingleByte(windows)) return DecodeSingleByte(bytes, TableFor(windows));
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    if (bytes.empty() || DecodeStrictly(windows, bytes.data(), static_cast<int>(bytes.size()), out)) return out;
    // A stray byte somewhere: character by character, each undefined one replaced.
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = CharacterLength(windows, bytes, at);
        if (DecodeStrictly(windows, bytes.data() + at, static_cast<int>(length), out)) {
            at += length;
        } else {
            out += kReplacement;
            ++at;
        }
    }
    return out;
}

std::string EncodeCodePage(const std::string& utf8, int codePage) {
    const UINT windows = Supported(codePage);
    if (!text::IsValidUtf8(utf8)) {
        const std::size_t start = text::FirstNonUtf8Byte(utf8).value_or(0);
        throw Failure(FailureKind::InvalidCall, {}, "the text is not valid UTF-8 (at byte " + std::to_string(start) + ")");
    }
    if (windows == 65001) return utf8;
    std::string out;
    out.reserve(utf8.size());
    // Character by character, so that the first one the code page cannot hold is
    // named; a best-fit look-alike is never written in its place.
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t length = 0;
        const char32_t c = text::CodePointAt(utf8, at, length);
        if (c < 0x80 && windows != 20127) {
            out += static_cast<char>(c);
        } else {
            const std::optional<std::vector<std::uint16_t>> wide = text::Utf16FromUtf8(utf8.substr(at, length));
            char encoded[8];
            BOOL usedDefault = FALSE;
            const int written = wide ? ::WideCharToMultiByte(windows, WC_NO_BEST_FIT_CHARS,
                                                             reinterpret_cast<const wchar_t*>(wide->data()),
                                                             static_cast<int>(wide->size()), encoded, sizeof encoded,
                                                             nullptr, &usedDefault)
                                     : 0;
            const bool undefined =
                written == 1 && IsUndefinedPosition(windows, static_cast<unsigned char>(encoded[0]), c);
            if (written <= 0 || usedDefault || undefined) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
                throw Failure(FailureKind::InvalidCall, {},
                              "the character \"" + utf8.substr(at, length) + "\" (" + code +
                                  ") cannot be written in the VBA project's code page " + std::to_string(codePage));
            }
            out.append(encoded, static_cast<std::size_t>(written));
        }
        at += length;
    }
    return out;
}

}  // namespace tolvarin::excelfile::vba
