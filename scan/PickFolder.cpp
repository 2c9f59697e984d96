#include "scan/AddFolder.h"

#include "platform/fs/FileSystem.h"

namespace tolvarin {

std::string PickFolder(ui::FolderDialog& dialog, const std::string& title, const std::string& startFolder) {
    // A start folder that is empty or missing goes to the dialog as it is; the
    // dialog then keeps its own initial selection.
    const std::string chosen = dialog.Browse(title, startFolder);
    if (chosen.empty()) return {};
    // A path the platform cannot take is as good as no folder.
    if (chosen.size() >= fs::PathLimit()) return {};
    return fs::WithoutTrailingSeparators(chosen);
}

}  // namespace tolvarin
