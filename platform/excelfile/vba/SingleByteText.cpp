#include "platform/excelfile/vba/SingleByteText.h"

namespace tolvarin::excelfile::vba {

std::string DecodeSingleByte(std::string_view bytes, const ByteTable& table) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    // Code is mostly ASCII: its runs are copied whole, and only the other bytes
    // are looked up.
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = at;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
        out.append(bytes.data() + at, end - at);
        if (end < bytes.size()) out += table[static_cast<unsigned char>(bytes[end++])];
        at = end;
    }
    return out;
}

}  // namespace tolvarin::excelfile::vba
