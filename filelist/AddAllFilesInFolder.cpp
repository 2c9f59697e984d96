#include "filelist/AddAllFilesInFolder.h"

namespace tolvarin {

void PushButton6_Click(AppContext&) {}

}  // namespace tolvarin
