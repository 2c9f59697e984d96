/*
 * Appends each non-empty command-line path to the file list, made absolute against the current
 * folder.
 */
#include "filelist/CommandLineFiles.h"

#include <filesystem>
#include <system_error>

#include "platform/excelfile/text/Utf8Path.h"

namespace tolvarin {

void AddCommandLineFiles(AppContext& form, const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        if (path.empty()) continue;
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(excelfile::text::PathFromUtf8(path), error);
        // If the path cannot be made absolute, it is added as given.
        form.ListView1->Add(error ? path : excelfile::text::Utf8FromPath(absolute));
    }
}

}  // namespace tolvarin
