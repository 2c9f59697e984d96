#include "filelist/DragAndDrop.h"

#include "base/ErrorReport.h"
#include "filelist/AddAllFilesInFolder.h"
#include "platform/fs/FileSystem.h"
#include "scan/AddFolder.h"

namespace tolvarin {

namespace {

// Something by that name exists and is a folder; a path that vanished or cannot
// be read counts as a file and goes in unchanged.
bool IsDroppedFolder(const std::string& path) { return fs::Current().Exists(path) && IsFolderPath(path); }

}  // namespace

int ListView1_OLEDragOver(bool offersFilePaths, int proposedEffect) { return offersFilePaths ? proposedEffect : 0; }

void ListView1_OLEDragDrop(AppContext& form, const std::vector<std::string>& droppedPaths) {
    Steps steps(form, kDragDropLocation);
    for (const auto& path : droppedPaths) {
        // Each dropped folder gets a collection of its own, so it is scanned once.
        if (IsDroppedFolder(path)) AddFolderFiles(form, path, "*.*", kDragDropLocation);
        else steps.Run(100, [&] { form.ListView1->Add(path); });
    }
}

}  // namespace tolvarin
