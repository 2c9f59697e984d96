#include "filelist/DragAndDrop.h"

namespace tolvarin {

int ListView1_OLEDragOver(bool offersFilePaths, int proposedEffect) { return offersFilePaths ? proposedEffect : 0; }

void ListView1_OLEDragDrop(AppContext&, const std::vector<std::string>&) {}

}  // namespace tolvarin
