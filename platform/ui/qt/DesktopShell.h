#pragma once
// The desktop's own handlers for addresses and folders.
#include <string>

#include "platform/shell/Shell.h"
#include "platform/shell/SpreadsheetPrograms.h"

namespace tolvarin::shell {

class DesktopShell : public Shell {
public:
    void OpenAddress(const std::string& url) override;
    bool OpenFolder(const std::string& path) override;
    bool IsSpreadsheetProgramRunning() override;
    std::vector<SpreadsheetProcess> SpreadsheetProgramsRunning() override;
};

}  // namespace tolvarin::shell
