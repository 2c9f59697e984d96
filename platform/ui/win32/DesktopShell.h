#pragma once
// Windows' own handlers for addresses and folders.
#include <string>
#include <vector>

#include "platform/shell/Shell.h"

namespace tolvarin::shell {

class DesktopShell : public Shell {
public:
    void OpenAddress(const std::string& url) override;
    bool OpenFolder(const std::string& path) override;
    bool IsSpreadsheetProgramRunning() override;
    std::vector<SpreadsheetProcess> SpreadsheetProgramsRunning() override;
};

// This program's folder among the user's local application data; it need not exist
// yet. Empty when Windows names no such folder.
std::string UserDataFolder();

}  // namespace tolvarin::shell
