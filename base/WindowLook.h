#pragma once
// The quiet file test the windows' start-up steps share.
#include <string>

namespace tolvarin {

// True when the file's time of last change can be read; every failure gives False.
bool FileExists(const std::string& path);

}  // namespace tolvarin
