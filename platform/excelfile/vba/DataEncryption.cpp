#include "platform/excelfile/vba/DataEncryption.h"

namespace tolvarin::excelfile::vba {

namespace {

// Returns -1 for any character outside 0-9, A-F and a-f, which callers take to mean the text is
// not hexadecimal.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The running state both directions share.
struct Chain {
    std::uint8_t unencrypted1;
    std::uint8_t encrypted1;
    std::uint8_t encrypted2;

    // Wraps modulo 256: with encrypted2 0x10 and unencrypted1 0xF5 the key is 0x05.
    std::uint8_t Key() const { return static_cast<std::uint8_t>(encrypted2 + unencrypted1); }
    void Advance(std::uint8_t plain, std::uint8_t encrypted) {
        encrypted2 = encrypted1;
        encrypted1 = encrypted;
        unencrypted1 = plain;
    }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> DecryptProjectValue(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    for (char c : hex)
        if (HexDigit(c) < 0) return std::nullopt;
    // The value's bytes are read from the text as they are needed.
    const std::size_t count = hex.size() / 2;
    const auto byteAt = [&](std::size_t i) {
        return static_cast<std::uint8_t>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
    };
    if (count < 3) return std::nullopt;
    const std::uint8_t seed = byteAt(0);
    const std::uint8_t versionEnc = byteAt(1);
    const std::uint8_t projKeyEnc = byteAt(2);
    // The version byte, once unmasked by the seed, must equal 2; any other value rejects the text.
    if ((seed ^ versionEnc) != 2) return std::nullopt;
    // The project key is recovered as seed XOR its encrypted byte, so decrypting needs no project
    // id.
    Chain chain{static_cast<std::uint8_t>(seed ^ projKeyEnc), projKeyEnc, versionEnc};

    std::size_t pos = 3;
    const auto next = [&]() -> std::optional<std::uint8_t> {
        if (pos >= count) return std::nullopt;
        const std::uint8_t encrypted = byteAt(pos++);
        const std::uint8_t plain = static_cast<std::uint8_t>(encrypted ^ chain.Key());
        chain.Advance(plain, encrypted);
        return plain;
    };
    // Bits 1 and 2 of the seed give 0 to 3 filler bytes: a seed of 0x07 gives (7 & 6) / 2 = 3.
    const unsigned ignored = (seed & 6u) / 2u;
    for (unsigned i = 0; i < ignored; ++i)
        if (!next()) return std::nullopt;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        const auto b = next();
        if (!b) return std::nullopt;
        length |= static_cast<std::uint32_t>(*b) << (8 * i);
    }
    // The little-endian length must match exactly the bytes left after it, neither more nor fewer.
    if (length != count - pos) return std::nullopt;
    std::vector<std::uint8_t> data;
    data.reserve(length);
    // Cannot run dry: the check above made length equal to the remaining count.
    for (std::uint32_t i = 0; i < length; ++i) data.push_back(*next());
    return data;
}

std::string EncryptProjectValue(const std::vector<std::uint8_t>& data, const std::string& projectId,
                                std::uint8_t seed) {
    std::uint8_t projKey = 0;
    // The key is the sum of the id's bytes modulo 256.
    for (char c : projectId) projKey = static_cast<std::uint8_t>(projKey + static_cast<std::uint8_t>(c));
    const std::uint8_t versionEnc = static_cast<std::uint8_t>(seed ^ 2);
    const std::uint8_t projKeyEnc = static_cast<std::uint8_t>(seed ^ projKey);
    const unsigned ignored = (seed & 6u) / 2u;

    std::string hex;
    hex.reserve(2 * (3 + ignored + 4 + data.size()));  // seed, version, key, ignored bytes, length, data
    const auto putHex = [&](std::uint8_t b) {
        static const char kHexDigits[] = "0123456789ABCDEF";
        hex += kHexDigits[b >> 4];
        hex += kHexDigits[b & 0x0F];
    };
    putHex(seed);
    putHex(versionEnc);
    putHex(projKeyEnc);
    // Starts the chain the same way DecryptProjectValue does, so its output decrypts back to data.
    Chain chain{projKey, projKeyEnc, versionEnc};
    const auto put = [&](std::uint8_t plain) {
        const std::uint8_t encrypted = static_cast<std::uint8_t>(plain ^ chain.Key());
        chain.Advance(plain, encrypted);
        putHex(encrypted);
    };
    // Filler bytes are zeros, but each one still advances the chain.
    for (unsigned i = 0; i < ignored; ++i) put(0);
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) put(static_cast<std::uint8_t>((length >> (8 * i)) & 0xFF));
    for (std::uint8_t b : data) put(b);
    return hex;
}

}  // namespace tolvarin::excelfile::vba
