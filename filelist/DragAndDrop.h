#pragma once
#include <string>
#include <vector>

#include "base/AppContext.h"
#include "base/ProcedureLocation.h"

namespace tolvarin {

// The drop handler has no report of its own in the system; its failures (a folder
// that cannot be listed, a row that cannot be added) are shown with the error
// report under this location, and the drop goes on with what follows.
inline const std::string kDragDropLocation = ProcedureLocation("Form1", "ListView1_OLEDragDrop");

// Drop effect while something is dragged over the list: 0 (none) unless the data
// carries file paths, else the effect the platform proposed.
int ListView1_OLEDragOver(bool offersFilePaths, int proposedEffect);

// Appends the dropped files, and the files below every dropped folder.
void ListView1_OLEDragDrop(AppContext& form, const std::vector<std::string>& droppedPaths);

}  // namespace tolvarin
