#pragma once
// The bytes a module's source is stored as: its text in the project's code page,
// in a form that every reader of the compressed container gets back exactly.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvarin::excelfile::vba {

// The source in the code page (throws as EncodeCodePage does), followed by the
// CR LF pairs CompletingLineEnds asks for.
std::string StorableSourceBytes(const std::string& utf8Source, int codePage);

// How many CR LF pairs must follow source bytes before they are compressed: 0 for
// all but a last chunk of 3,641 to 4,095 bytes that does not compress; for that
// one, enough to fill it to 4096 bytes or to run one byte past.
std::size_t CompletingLineEnds(const std::uint8_t* data, std::size_t size);

}  // namespace tolvarin::excelfile::vba
