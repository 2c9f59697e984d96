#include "platform/excelfile/biff/BiffString.h"

#include "platform/Failure.h"
#include "platform/excelfile/Utf8.h"

namespace tolvarin::excelfile::biff {
namespace {

std::string ReadCharacters(const RecordBody& body, std::size_t& position, std::size_t count) {
    if (position >= body.Size()) ThrowDamaged("a name is cut short");
    bool highByte = (body.Byte(position++) & 0x01) != 0;
    // Each character takes at least a byte, so a count the record cannot hold is
    // refused before anything is reserved for it.
    if (count > body.Size() - position) ThrowDamaged("a name is longer than its record");
    std::vector<std::uint16_t> units;
    units.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (body.StartsFragment(position)) highByte = (body.Byte(position++) & 0x01) != 0;
        if (highByte) {
            units.push_back(body.U16(position));
            position += 2;
        } else {
            units.push_back(body.Byte(position++));
        }
    }
    return Utf8FromUtf16(units);
}

}  // namespace

std::string ReadUnicodeString(const RecordBody& body, std::size_t& position) {
    const std::size_t count = body.U16(position);
    position += 2;
    return ReadCharacters(body, position, count);
}

std::string ReadShortUnicodeString(const RecordBody& body, std::size_t& position) {
    const std::size_t count = body.Byte(position);
    position += 1;
    return ReadCharacters(body, position, count);
}

std::vector<std::uint16_t> Utf16FromUtf8(const std::string& utf8) {
    const auto notText = [&] {
        throw Failure(errors::kInvalidProcedureCall, "the name \"" + utf8 + "\" is not valid text");
    };
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07;
        } else {
            notText();
        }
        if (utf8.size() - i <= extra) notText();
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) notText();
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t kSmallestOfLength[] = {0, 0x80, 0x800, 0x10000};
        if (code < kSmallestOfLength[extra] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) notText();
        if (code >= 0x10000) {
            units.push_back(static_cast<std::uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(code));
        }
        i += extra + 1;
    }
    return units;
}

std::vector<std::uint8_t> CodeNameRecord(const std::string& utf8) {
    const std::vector<std::uint16_t> units = Utf16FromUtf8(utf8);
    bool allOneByte = true;
    for (const std::uint16_t unit : units) allOneByte = allOneByte && unit < 0x100;
    const std::size_t bodyLength = 3 + units.size() * (allOneByte ? 1 : 2);
    if (bodyLength > kMaxRecordBody) {
        throw Failure(errors::kInvalidProcedureCall, "the code name \"" + utf8 + "\" is too long");
    }
    // Excel writes one-byte characters whenever the name allows it; so do we.
    std::vector<std::uint8_t> record(4 + bodyLength);
    WriteU16(record, 0, rt::kCodeName);
    WriteU16(record, 2, static_cast<std::uint16_t>(bodyLength));
    WriteU16(record, 4, static_cast<std::uint16_t>(units.size()));
    record[6] = allOneByte ? 0x00 : 0x01;
    std::size_t at = 7;
    for (const std::uint16_t unit : units) {
        if (allOneByte) {
            record[at++] = static_cast<std::uint8_t>(unit);
        } else {
            WriteU16(record, at, unit);
            at += 2;
        }
    }
    return record;
}

}  // namespace tolvarin::excelfile::biff
