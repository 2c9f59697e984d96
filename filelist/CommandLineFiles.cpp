#include "filelist/CommandLineFiles.h"

#include <filesystem>
#include <system_error>

namespace tolvarin {

void AddCommandLineFiles(AppContext& form, const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        if (path.empty()) continue;
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        form.ListView1->Add(error ? path : absolute.string());
    }
}

}  // namespace tolvarin
