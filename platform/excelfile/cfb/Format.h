#pragma once
// The numbers of the compound file format (MS-CFB) that its reader and its
// editor share: special sector numbers, header fields, directory entry fields.
#include <cstddef>
#include <cstdint>

namespace tolvarin::excelfile::cfb::format {

// Sector numbers with a meaning of their own (MS-CFB 2.1).
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

// Header fields (MS-CFB 2.2).
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderMinorVersion = 0x18;
constexpr std::size_t kHeaderMajorVersion = 0x1A;
constexpr std::size_t kHeaderByteOrder = 0x1C;
constexpr std::size_t kHeaderSectorShift = 0x1E;
constexpr std::size_t kHeaderMiniSectorShift = 0x20;
constexpr std::size_t kHeaderDirectorySectorCount = 0x28;  // version 4 only; 0 in version 3
constexpr std::size_t kHeaderFatSectorCount = 0x2C;
constexpr std::size_t kHeaderFirstDirectorySector = 0x30;
constexpr std::size_t kHeaderMiniStreamCutoff = 0x38;
constexpr std::size_t kHeaderFirstMiniFatSector = 0x3C;
constexpr std::size_t kHeaderMiniFatSectorCount = 0x40;
constexpr std::size_t kHeaderFirstDifatSector = 0x44;
constexpr std::size_t kHeaderDifatSectorCount = 0x48;
constexpr std::size_t kHeaderDifat = 0x4C;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::uint16_t kMinorVersion = 0x003E;
constexpr std::uint16_t kByteOrder = 0xFFFE;

// Streams below the cutoff live in the mini stream, in 64-byte mini sectors.
constexpr std::uint16_t kMiniSectorShift = 6;
constexpr std::uint64_t kMiniSectorSize = std::uint64_t{1} << kMiniSectorShift;
constexpr std::uint64_t kMiniStreamCutoff = 4096;

// Directory entries (MS-CFB 2.6).
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kEntryNameLength = 0x40;
constexpr std::size_t kEntryType = 0x42;
constexpr std::size_t kEntryColor = 0x43;
constexpr std::size_t kEntryLeft = 0x44;
constexpr std::size_t kEntryRight = 0x48;
constexpr std::size_t kEntryChild = 0x4C;
constexpr std::size_t kEntryClsid = 0x50;
constexpr std::size_t kClsidLength = 16;
constexpr std::size_t kEntryStartSector = 0x74;
constexpr std::size_t kEntrySize64 = 0x78;
constexpr std::uint8_t kTypeFree = 0, kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5;
constexpr std::uint8_t kRed = 0, kBlack = 1;
constexpr std::size_t kMaxNameUnits = 31;  // 64 bytes with the terminating U+0000

}  // namespace tolvarin::excelfile::cfb::format
