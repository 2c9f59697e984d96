#include "platform/excelfile/vba/ProjectId.h"

#include <array>
#include <cstdint>
#include <random>

namespace tolvarin::excelfile::vba {

std::string NewProjectId() {
    // Made once for each thread: making one costs more than the few numbers a
    // project id takes from it.
    thread_local std::random_device source;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t random = source();
        for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(random >> (8 * j));
    }
    // RFC 4122 4.4: the version (4, random) in the high nibble of byte 6, the
    // variant (binary 10) in the two high bits of byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);

    static const char kHexDigits[] = "0123456789ABCDEF";
    std::string id = "{";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += kHexDigits[bytes[i] >> 4];
        id += kHexDigits[bytes[i] & 0x0F];
    }
    return id + "}";
}

}  // namespace tolvarin::excelfile::vba
