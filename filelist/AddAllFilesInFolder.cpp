#include "filelist/AddAllFilesInFolder.h"

namespace tolvarin {

void PushButton6_Click(AppContext&) {}

void AddFolderFiles(AppContext&, const std::string&, const std::string&, const std::string&) {}

}  // namespace tolvarin
