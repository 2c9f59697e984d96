#include "platform/excelfile/vba/StorableSource.h"

#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/vba/Compression.h"

namespace tolvarin::excelfile::vba {

// A short last chunk that does not compress could only be stored raw, and a raw
// chunk always holds 4096 bytes: the rest would be 0x00, which other readers show
// as text after the module's last line. Every chunk but the last must hold 4096
// bytes, so no other split of the text helps either. Blank lines at the end fill
// that chunk instead (at most 228 of them); with an odd number of bytes missing,
// the last LF starts a one-byte compressed chunk.
std::size_t CompletingLineEnds(const std::uint8_t* data, std::size_t size) {
    if (HasExactForm(data, size)) return 0;
    const std::size_t missing = kChunkBytes - size % kChunkBytes;
    return (missing + 1) / 2;
}

std::string StorableSourceBytes(const std::string& utf8Source, int codePage) {
    std::string bytes = EncodeCodePage(utf8Source, codePage);
    const std::size_t pairs = CompletingLineEnds(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    for (std::size_t i = 0; i < pairs; ++i) bytes += "\r\n";
    return bytes;
}

}  // namespace tolvarin::excelfile::vba
