#pragma once
// The desktop shell: opening web addresses and folders with the desktop's own
// handler (never a command line built from text), and the look at running programs.
#include <string>

namespace tolvarin::shell {

class Shell {
public:
    virtual ~Shell() = default;
    virtual void OpenAddress(const std::string& url) = 0;
    virtual void OpenFolder(const std::string& path) = 0;
    // True when a spreadsheet program that can hold workbooks open is running.
    virtual bool IsSpreadsheetProgramRunning() = 0;
};

}  // namespace tolvarin::shell
