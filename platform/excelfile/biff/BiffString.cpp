/*
 * Reads the Unicode strings of a BIFF8 record body and builds CodeName records. Both readers take
 * a character count and leave the flag byte and the characters to ReadCharacters, which follows
 * CONTINUE boundaries through the RecordBody and turns the UTF-16 units into UTF-8. CodeNameRecord
 * goes the other way: it converts to UTF-16 and writes one-byte characters when every unit fits in
 * a byte.
 */
#include "platform/excelfile/biff/BiffString.h"

#include "platform/Failure.h"
#include "platform/excelfile/text/Unicode.h"

namespace tolvarin::excelfile::biff {
namespace {

// `position` is left just past the last character read, so the caller can go on reading after the
// string.
std::string ReadCharacters(const RecordBody& body, std::size_t& position, std::size_t count) {
    if (position >= body.Size()) ThrowDamaged("a name is cut short");
    // Bit 0 of the flag byte chooses two-byte characters; the other bits are ignored.
    bool highByte = (body.Byte(position++) & 0x01) != 0;
    // Each character takes at least a byte, so a count the record cannot hold is
    // refused before anything is reserved for it.
    if (count > body.Size() - position) ThrowDamaged("a name is longer than its record");
    std::vector<std::uint16_t> units;
    units.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A CONTINUE body starts with its own flag byte, so the width can change partway through
        // the string, for example from one-byte to two-byte characters.
        if (body.StartsFragment(position)) highByte = (body.Byte(position++) & 0x01) != 0;
        if (highByte) {
            units.push_back(body.U16(position));
            position += 2;
        } else {
            units.push_back(body.Byte(position++));
        }
    }
    auto text = text::Utf8FromUtf16(units);
    // Text that fails the conversion to UTF-8 is reported as a damaged workbook.
    if (!text) ThrowDamaged("a name is not UTF-16 text");
    return std::move(*text);
}

}  // namespace

std::string ReadUnicodeString(const RecordBody& body, std::size_t& position) {
    // The count is the number of characters, not bytes; `position` is moved past it before the
    // characters are read.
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
    auto units = text::Utf16FromUtf8(utf8);
    // Reported as a bad call, not as damage, because the text comes from the caller and not from
    // the workbook.
    if (!units) throw Failure(FailureKind::InvalidCall, {}, "the name \"" + utf8 + "\" is not valid text");
    return std::move(*units);
}

std::vector<std::uint8_t> CodeNameRecord(const std::string& utf8) {
    const std::vector<std::uint16_t> units = Utf16FromUtf8(utf8);
    bool allOneByte = true;
    for (const std::uint16_t unit : units) allOneByte = allOneByte && unit < 0x100;
    // Count (2 bytes), flag (1), then the characters. "Sheet1" gives 3 + 6 = 9; a name of six
    // units with one unit at 0x100 or above gives 3 + 12 = 15.
    const std::size_t bodyLength = 3 + units.size() * (allOneByte ? 1 : 2);
    // With one-byte characters, a name longer than 8221 characters goes past 8224 and is refused.
    if (bodyLength > kMaxRecordBody) {
        throw Failure(FailureKind::InvalidCall, {}, "the code name \"" + utf8 + "\" is too long");
    }
    // Excel writes one-byte characters whenever the name allows it; so do we.
    std::vector<std::uint8_t> record(4 + bodyLength);
    // Header first (type, then body length), then the body: the count at 4, the flag at 6, and the
    // characters from 7.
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
