#pragma once
// The desktop's own handlers for addresses and folders, and a look at /proc for
// spreadsheet programs.
#include <string>

#include "platform/shell/Shell.h"

namespace tolvarin::shell {

class DesktopShell : public Shell {
public:
    void OpenAddress(const std::string& url) override;
    void OpenFolder(const std::string& path) override;
    bool IsSpreadsheetProgramRunning() override;
};

// True when a process under procRoot is LibreOffice's soffice.bin or an Excel run
// under Wine (EXCEL.EXE, any case). Any failure gives false.
bool IsSpreadsheetProgramRunningIn(const std::string& procRoot);

}  // namespace tolvarin::shell
