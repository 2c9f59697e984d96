/*
 * Low-level access to a BIFF8 Workbook stream. Record headers are read with their lengths checked
 * against the stream, and any problem throws a Damaged failure. RecordBody joins a record's body
 * with the bodies of the CONTINUE records after it into one run of positions. It keeps a table of
 * fragments, each holding the body position where it starts, and maps each position back to the
 * stream by binary search over that table.
 */
#include "platform/excelfile/biff/Records.h"

#include <algorithm>

#include "platform/Failure.h"
#include "platform/excelfile/text/LittleEndian.h"

namespace tolvarin::excelfile::biff {

void ThrowDamaged(const std::string& what) {
    throw Failure(FailureKind::Damaged, {}, "the workbook is damaged: " + what);
}

// Unchecked: the caller must keep `position` plus the value's width within `bytes`.
std::uint16_t ReadU16(const std::vector<std::uint8_t>& bytes, std::size_t position) {
    return text::ReadU16(&bytes[position]);
}

std::uint32_t ReadU32(const std::vector<std::uint8_t>& bytes, std::size_t position) {
    return text::ReadU32(&bytes[position]);
}

void WriteU16(std::vector<std::uint8_t>& bytes, std::size_t position, std::uint16_t value) {
    text::WriteU16(&bytes[position], value);
}

void WriteU32(std::vector<std::uint8_t>& bytes, std::size_t position, std::uint32_t value) {
    text::WriteU32(&bytes[position], value);
}

Record ReadRecordHeader(const std::vector<std::uint8_t>& stream, std::uint32_t offset) {
    // Walking onward from an EOF-less substream ends here, hence the wording about a missing end
    // mark.
    if (offset >= stream.size()) ThrowDamaged("a part of it ends without its end mark");
    if (stream.size() - offset < 4) ThrowDamaged("it ends in the middle of a record");
    Record record;
    record.type = ReadU16(stream, offset);
    record.length = ReadU16(stream, offset + 2);
    record.offset = offset;
    // The check subtracts instead of adding, once at least 4 bytes are known to remain. For a
    // stream of 100 bytes, offset 90 and length 10, 10 > 6 is refused.
    if (record.length > stream.size() - offset - 4) ThrowDamaged("a record runs past the end of the file");
    return record;
}

bool IsContinuation(std::uint16_t type) {
    return type == rt::kContinue || type == rt::kContinueFrt || type == rt::kContinueFrt11 ||
           type == rt::kContinueFrt12;
}

RecordBody::RecordBody(const std::vector<std::uint8_t>& stream, const Record& record) : stream_(stream) {
    // The record's own body is the first fragment and starts at body position 0.
    fragments_.push_back({record.BodyOffset(), 0});
    size_ = record.length;
    for (std::uint32_t next = record.End(); next < stream.size();) {
        // A partial header after the record is not a CONTINUE; the walk reports it.
        if (stream.size() - next < 4) break;
        const Record following = ReadRecordHeader(stream, next);
        // Only a plain CONTINUE joins the body; the Frt variants that IsContinuation accepts end
        // it.
        if (following.type != rt::kContinue) break;
        // Each fragment starts where the body so far ends. A record of 8224 bytes followed by a
        // CONTINUE of 100 gives a second fragment starting at 8224 and a size of 8324.
        fragments_.push_back({following.BodyOffset(), size_});
        size_ += following.length;
        next = following.End();
    }
}

// Which fragment holds `position`: the last one starting at or before it.
std::size_t RecordBody::FragmentOf(std::size_t position) const {
    const auto after = std::upper_bound(fragments_.begin(), fragments_.end(), position,
                                        [](std::size_t at, const Fragment& fragment) { return at < fragment.start; });
    // The first fragment starts at 0, so upper_bound never returns the beginning and the
    // subtraction cannot go below zero.
    return static_cast<std::size_t>(after - fragments_.begin()) - 1;
}

std::uint32_t RecordBody::StreamPosition(std::size_t position) const {
    // Every read passes through here, so reading past the joined body throws instead of reading
    // into the records that follow.
    if (position >= size_) ThrowDamaged("a record is shorter than its contents need");
    // Empty fragments share their start with the next one; the last of them holds the byte.
    const std::size_t i = FragmentOf(position);
    return fragments_[i].bodyOffset + static_cast<std::uint32_t>(position - fragments_[i].start);
}

bool RecordBody::StartsFragment(std::size_t position) const {
    // Position 0 is the record's own body and never a CONTINUE's, so it does not count as starting
    // a fragment.
    if (position == 0 || position >= size_) return false;
    return fragments_[FragmentOf(position)].start == position;
}

std::uint8_t RecordBody::Byte(std::size_t position) const { return stream_[StreamPosition(position)]; }

std::uint16_t RecordBody::U16(std::size_t position) const {
    // Each byte is mapped on its own, so a value split across a CONTINUE boundary is still read
    // correctly, least significant byte first.
    return static_cast<std::uint16_t>(Byte(position) | (Byte(position + 1) << 8));
}

std::uint32_t RecordBody::U32(std::size_t position) const {
    return static_cast<std::uint32_t>(U16(position)) | (static_cast<std::uint32_t>(U16(position + 2)) << 16);
}

}  // namespace tolvarin::excelfile::biff
