#pragma once
// A look at /proc for the user's spreadsheet programs.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/shell/Shell.h"

namespace tolvarin::shell {

#ifndef _WIN32
// The processes of the user under procRoot that are LibreOffice's soffice.bin or an
// Excel run under Wine (EXCEL.EXE, any case), in the order /proc lists them. Other
// users' programs cannot hold this user's workbooks open in a way that matters here:
// their lock files are looked at beside the workbooks instead. A LibreOffice started
// headless (a converter: --headless, --convert-to) shows no window and holds no
// workbook the user is editing, so it is left out. Any failure gives those found so far.
std::vector<SpreadsheetProcess> SpreadsheetProgramsRunningIn(const std::string& procRoot, uid_t user);

// True when SpreadsheetProgramsRunningIn finds one.
bool IsSpreadsheetProgramRunningIn(const std::string& procRoot, uid_t user);
#endif

// "soffice.bin (process 4242)": what the user can find in a process list.
inline std::string DescribeSpreadsheetProcess(const SpreadsheetProcess& process) {
    return process.program + " (process " + std::to_string(process.pid) + ")";
}

// The look at this system's processes for the user running this program (on
// Windows: an EXCEL.EXE of this user's).
bool IsOwnSpreadsheetProgramRunning();
std::vector<SpreadsheetProcess> OwnSpreadsheetProgramsRunning();

}  // namespace tolvarin::shell
