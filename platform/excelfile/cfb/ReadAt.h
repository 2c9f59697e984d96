#pragma once
// Reads from a descriptor at an offset, leaving its position alone, so that several
// readers can share one descriptor.
#include <cstddef>
#include <cstdint>

namespace tolvarin::excelfile::cfb {

// The bytes read (0 at the end of the file), or -1 with errno set. EINTR is
// retried here.
long long ReadAt(int descriptor, void* into, std::size_t length, std::uint64_t at);

}  // namespace tolvarin::excelfile::cfb
