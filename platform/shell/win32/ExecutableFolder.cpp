/*
 * Gets the program's folder from GetModuleFileNameW, with the current folder as the fallback.
 */
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/excelfile/text/Utf8Path.h"
#include "platform/shell/ProgramFolder.h"

namespace tolvarin::shell {

std::string ExecutableFolder() {
    // Long install paths exceed MAX_PATH; grow the buffer until the whole name fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) break;
        // A truncated name fills the buffer exactly, so only a length below its size means the
        // whole name was read; 260 of 260 doubles the buffer to 520.
        if (length < name.size()) {
            name.resize(length);
            return excelfile::text::Utf8FromPath(std::filesystem::path(name).parent_path());
        }
        name.resize(name.size() * 2);
    }
    std::error_code error;
    return excelfile::text::Utf8FromPath(std::filesystem::current_path(error));
}

}  // namespace tolvarin::shell
