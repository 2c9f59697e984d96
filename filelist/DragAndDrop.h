#pragma once
#include <string>
#include <vector>

#include "app/AppContext.h"

namespace tolvarin {

// Drop effect while something is dragged over the list: 0 (none) unless the data
// carries file paths, else the effect the platform proposed.
int ListView1_OLEDragOver(bool offersFilePaths, int proposedEffect);

// Appends the dropped files, and the files below every dropped folder.
void ListView1_OLEDragDrop(AppContext& form, const std::vector<std::string>& droppedPaths);

}  // namespace tolvarin
