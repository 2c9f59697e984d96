/*
 * Tests a path by reading its last-write time through the non-throwing overload; an empty path is
 * refused first, and a folder also passes.
 */
#include "base/WindowLook.h"

#include <filesystem>
#include <system_error>

#include "platform/excelfile/text/Utf8Path.h"

namespace tolvarin {

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    [[maybe_unused]] const auto changed = std::filesystem::last_write_time(excelfile::text::PathFromUtf8(path), error);
    return !error;
}

}  // namespace tolvarin
