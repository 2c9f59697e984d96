#pragma once
// The record level of a BIFF8 Workbook stream: record headers walked with every
// length checked, substreams from BOF to their matching EOF, and the bytes of a
// record together with the CONTINUE records that carry its overflow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvarin::excelfile::biff {

namespace rt {
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kWsBool = 0x0081;
constexpr std::uint16_t kBoundSheet8 = 0x0085;
constexpr std::uint16_t kObProj = 0x00D3;
constexpr std::uint16_t kDbCell = 0x00D7;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kExtSst = 0x00FF;
constexpr std::uint16_t kCodeName = 0x01BA;
constexpr std::uint16_t kObNoMacros = 0x01BD;
constexpr std::uint16_t kIndex = 0x020B;
constexpr std::uint16_t kBof = 0x0809;
// The BOF records of BIFF2, BIFF3 and BIFF4 have types of their own.
constexpr std::uint16_t kBofBiff2 = 0x0009;
constexpr std::uint16_t kBofBiff3 = 0x0209;
constexpr std::uint16_t kBofBiff4 = 0x0409;
constexpr std::uint16_t kContinueFrt = 0x0812;
constexpr std::uint16_t kContinueFrt11 = 0x0875;
constexpr std::uint16_t kContinueFrt12 = 0x087F;
}  // namespace rt

// BOF.dt: the kind of substream that the BOF opens.
namespace bof {
constexpr std::uint16_t kGlobals = 0x0005;
constexpr std::uint16_t kVbModule = 0x0006;
constexpr std::uint16_t kWorksheetOrDialog = 0x0010;
constexpr std::uint16_t kChart = 0x0020;
constexpr std::uint16_t kMacroSheet = 0x0040;
constexpr std::uint16_t kBiff8 = 0x0600;
}  // namespace bof

// The largest record body BIFF8 allows.
constexpr std::size_t kMaxRecordBody = 8224;

struct Record {
    std::uint16_t type = 0;
    std::uint32_t offset = 0;  // of the record header within the stream
    std::uint16_t length = 0;  // of the body
    int depth = 0;             // 1 inside the substream itself, 2 and more inside embedded ones
    std::uint32_t BodyOffset() const { return offset + 4; }
    std::uint32_t End() const { return offset + 4 + length; }
};

// Calls `visit` for every record of the substream whose BOF starts at `offset`, from
// that BOF to its matching EOF, both included, and returns that EOF. Throws Failure
// when no BOF is there, a record runs past the end of the stream, or the matching
// EOF is missing. Nothing is kept, so a large sheet costs no memory here.
template <typename Visit>
Record WalkSubstream(const std::vector<std::uint8_t>& stream, std::uint32_t offset, Visit&& visit);

bool IsContinuation(std::uint16_t type);

// A record's body followed by the bodies of the CONTINUE records after it, read as
// one run of bytes. Every position maps back to the stream.
class RecordBody {
public:
    RecordBody(const std::vector<std::uint8_t>& stream, const Record& record);
    std::size_t Size() const { return size_; }
    // Stream position of the body byte at `position`; `position` < Size().
    std::uint32_t StreamPosition(std::size_t position) const;
    // Whether `position` is the first byte of a CONTINUE record's body.
    bool StartsFragment(std::size_t position) const;
    std::uint8_t Byte(std::size_t position) const;
    std::uint16_t U16(std::size_t position) const;
    std::uint32_t U32(std::size_t position) const;

private:
    std::size_t FragmentOf(std::size_t position) const;

    const std::vector<std::uint8_t>& stream_;
    // The record and each CONTINUE: where its body lies in the stream, and the body
    // position it begins at.
    struct Fragment {
        std::uint32_t bodyOffset;
        std::size_t start;
    };
    std::vector<Fragment> fragments_;
    std::size_t size_ = 0;
};

std::uint16_t ReadU16(const std::vector<std::uint8_t>& bytes, std::size_t position);
std::uint32_t ReadU32(const std::vector<std::uint8_t>& bytes, std::size_t position);
void WriteU16(std::vector<std::uint8_t>& bytes, std::size_t position, std::uint16_t value);
void WriteU32(std::vector<std::uint8_t>& bytes, std::size_t position, std::uint32_t value);

// The Failure a damaged stream gives, with what was found wrong.
[[noreturn]] void ThrowDamaged(const std::string& what);

// The record header at `offset`, checked to lie within the stream with its body.
Record ReadRecordHeader(const std::vector<std::uint8_t>& stream, std::uint32_t offset);

template <typename Visit>
Record WalkSubstream(const std::vector<std::uint8_t>& stream, std::uint32_t offset, Visit&& visit) {
    // Embedded charts nest one level; anything much deeper is not a workbook.
    constexpr int kDeepestNesting = 8;
    Record record = ReadRecordHeader(stream, offset);
    if (record.type != rt::kBof || record.length < 4) {
        ThrowDamaged("a sheet does not begin where the sheet list says");
    }
    int depth = 1;
    record.depth = depth;
    visit(record);
    for (;;) {
        record = ReadRecordHeader(stream, record.End());
        if (record.type == rt::kBof) {
            if (++depth > kDeepestNesting) ThrowDamaged("its parts are nested too deeply");
        }
        record.depth = depth;
        visit(record);
        if (record.type == rt::kEof && --depth == 0) return record;
    }
}

}  // namespace tolvarin::excelfile::biff
