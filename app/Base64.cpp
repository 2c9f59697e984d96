/*
 * Converts between bytes and Base64 text with the standard alphabet. Encoding packs each group of
 * up to three bytes into a 24-bit number and writes it as four six-bit digits, padding a short
 * last group with "=". Decoding gathers six bits per character and gives out a byte whenever eight
 * are waiting.
 */
#include "app/Base64.h"

namespace tolvarin {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DigitValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string EncodeBase64(const std::string& bytes) {
    std::string text;
    // Four characters per three bytes, rounded up: 4 bytes reserve (6 / 3) * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes in this group, 1 to 3; only the last group can be short.
        const std::size_t count = bytes.size() - i < 3 ? bytes.size() - i : 3;
        unsigned group = 0;
        // Missing bytes shift in as zeros, so the group always has 24 bits.
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // Digit k takes bits 18 - 6k. With count bytes, count + 1 digits carry data: one byte
        // gives two digits and "==".
        for (std::size_t k = 0; k < 4; ++k)
            text += k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}

std::optional<std::string> DecodeBase64(const std::string& text) {
    std::string bytes;
    unsigned pending = 0;
    int bits = 0;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const int digit = DigitValue(text[i]);
        if (digit < 0) {
            // Any character outside the alphabet other than "=" fails, and so does "=" in a text
            // whose length is not a multiple of four.
            if (text[i] != '=' || size % 4 != 0) return std::nullopt;
            // Padding ends the text: one "=", or two.
            if (i == size - 1 || (i == size - 2 && text[i + 1] == '=')) break;
            return std::nullopt;
        }
        pending = (pending << 6) | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>(pending >> bits));
            // Keeps only the bits not yet given out. After two digits, bits is 12: the top 8
            // become a byte and 4 stay pending.
            pending &= (1u << bits) - 1;
        }
    }
    return bytes;
}

}  // namespace tolvarin
