/*
 * Converts VBA project text between Windows code pages and UTF-8 through iconv. Each code page
 * number maps to an iconv name, and any number not listed maps to CP1252. Single-byte pages decode
 * through a 256-entry table, built once per page by running each byte through iconv. The
 * multi-byte pages and UTF-8 decode as a stream, writing the replacement for each byte that fails
 * and going on from the next. Encoding passes pure ASCII through unchanged; otherwise it converts
 * the whole text and throws, naming the first character that does not convert.
 */
#include "platform/excelfile/vba/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Failure.h"
#include "platform/excelfile/vba/SingleByteText.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::vba {

namespace {

// The replacement text, U+FFFD in UTF-8, as CodePage.h describes.
const char kReplacement[] = "\xEF\xBF\xBD";

class Converter {
public:
    Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {
        // iconv_open returns (iconv_t)-1 when the system cannot convert between the two names.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw Failure(FailureKind::Internal, {}, "the text conversion from " + from + " to " + to +
                                                      " is not available on this system");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; returns false and leaves in/left at the first
    // input it cannot convert.
    bool Run(char*& in, std::size_t& left, std::string& out) {
        char buffer[1024];
        while (left > 0) {
            char* to = buffer;
            std::size_t room = sizeof buffer;
            // E2BIG only means the buffer filled, so what was written is kept and the loop goes
            // on. Any other failure (an invalid or incomplete sequence) stops with in at the
            // failing byte, and the output before it is already appended.
            const std::size_t result = iconv(cd_, &in, &left, &to, &room);
            out.append(buffer, static_cast<std::size_t>(to - buffer));
            if (result == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
        }
        char* to = buffer;
        std::size_t room = sizeof buffer;
        // A call with no input writes what a stateful encoding still holds, such as a shift back
        // to its initial state.
        iconv(cd_, nullptr, nullptr, &to, &room);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        return true;
    }

private:
    iconv_t cd_;
};

// The iconv name for a Windows code page number; 1252 for one without a table
// (CodePage.h says why).
std::string IconvNameForCodePage(int codePage) {
    switch (codePage) {
        case 874: return "CP874";
        case 932: return "CP932";
        case 936: return "CP936";
        case 949: return "CP949";
        case 950: return "CP950";
        case 1250: case 1251: case 1252: case 1253: case 1254:
        case 1255: case 1256: case 1257: case 1258:
            return "CP" + std::to_string(codePage);
        case 10000: return "MACINTOSH";
        case 10007: return "MAC-CYRILLIC";
        case 10029: return "MAC-CENTRALEUROPE";
        case 20127: return "ASCII";
        case 28591: return "ISO-8859-1";
        case 28592: return "ISO-8859-2";
        case 28595: return "ISO-8859-5";
        case 28597: return "ISO-8859-7";
        case 28605: return "ISO-8859-15";
        case 65001: return "UTF-8";
        default: return "CP1252";
    }
}

bool IsSingleByte(const std::string& iconvName) {
    // Every name not listed here, ASCII and the Mac and ISO pages among them, goes through the
    // byte table.
    return iconvName != "CP932" && iconvName != "CP936" && iconvName != "CP949" && iconvName != "CP950" &&
           iconvName != "UTF-8";
}

// Made once with iconv, which itself takes tens of milliseconds for a module of a
// megabyte.
const ByteTable& TableFor(const std::string& iconvName) {
    // The map keeps each table for the life of the program, so the reference returned stays valid
    // after the lock is released. The lock also makes a second thread wait while a table is built.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<ByteTable>> tables;
    const std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<ByteTable>& table = tables[iconvName];
    if (!table) {
        table = std::make_unique<ByteTable>();
        for (int b = 0; b < 256; ++b) {
            // A fresh converter per byte means a failed byte leaves no state for the next. A byte
            // that fails or yields nothing gets the replacement; under ASCII every byte from 0x80
            // up does.
            Converter converter("UTF-8", iconvName);
            char byte = static_cast<char>(b);
            char* in = &byte;
            std::size_t left = 1;
            std::string out;
            (*table)[static_cast<std::size_t>(b)] = converter.Run(in, left, out) && !out.empty() ? out : kReplacement;
        }
    }
    return *table;
}

}  // namespace

std::string DecodeCodePage(std::string_view bytes, int codePage) {
    const std::string iconvName = IconvNameForCodePage(codePage);
    if (IsSingleByte(iconvName)) return DecodeSingleByte(bytes, TableFor(iconvName));
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    Converter converter("UTF-8", iconvName);
    // iconv takes its input through a char* but never writes to it, so the bytes are
    // converted where they are rather than copied first.
    char* in = const_cast<char*>(bytes.data());
    std::size_t left = bytes.size();
    // Each failure writes one replacement, skips one byte, and conversion restarts. A two-byte
    // character with a bad second byte gives one replacement, and that second byte is then read on
    // its own. An incomplete sequence at the end gives one replacement per byte left.
    while (!converter.Run(in, left, out)) {
        out += kReplacement;
        ++in;
        --left;
    }
    return out;
}

std::string EncodeCodePage(const std::string& utf8, int codePage) {
    // Every code page here writes ASCII as ASCII; names and most code are nothing else.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return utf8;
    const std::string target = IconvNameForCodePage(codePage);
    Converter converter(target, "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    // iconv takes a char* and utf8 is const, so the text is converted from a copy.
    std::string copy = utf8;
    char* in = copy.data();
    std::size_t left = copy.size();
    if (converter.Run(in, left, out)) return out;

    // in stops at the first byte that failed, and its offset picks the character reported.
    const std::size_t start = static_cast<std::size_t>(in - copy.data());
    // Input that is not UTF-8 is reported as such, with the byte offset, rather than as a
    // character the code page cannot hold.
    if (!text::IsValidUtf8(utf8))
        throw Failure(FailureKind::InvalidCall, {}, "the text is not valid UTF-8 (at byte " + std::to_string(start) + ")");
    std::size_t length = 0;
    const char32_t c = text::CodePointAt(utf8, start, length);
    char code[16];
    // %04X gives at least four hex digits, so é is reported as U+00E9.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    // The number reported is the one the caller passed, so code page 0 is named 0 even though the
    // text was converted as CP1252.
    throw Failure(FailureKind::InvalidCall, {}, "the character \"" + utf8.substr(start, length) + "\" (" + code +
                                              ") cannot be written in the VBA project's code page " +
                                              std::to_string(codePage));
}

}  // namespace tolvarin::excelfile::vba
