#pragma once
// The desktop shell: opening web addresses and folders with the desktop's own
// handler (never a command line built from text), and the look at running programs.
#include <string>
#include <vector>

namespace tolvarin::shell {

// A spreadsheet program found running: what it is and its process id.
struct SpreadsheetProcess {
    std::string program;  // "soffice.bin", "EXCEL.EXE", as the process names itself
    long pid = 0;
};

class Shell {
public:
    virtual ~Shell() = default;
    virtual void OpenAddress(const std::string& url) = 0;
    // False when no program to show the folder could be started.
    virtual bool OpenFolder(const std::string& path) = 0;
    // True when a spreadsheet program that can hold workbooks open is running.
    virtual bool IsSpreadsheetProgramRunning() = 0;
    // Those programs, for a question to name; empty where the shell cannot tell
    // which they are.
    virtual std::vector<SpreadsheetProcess> SpreadsheetProgramsRunning() { return {}; }
};

}  // namespace tolvarin::shell
