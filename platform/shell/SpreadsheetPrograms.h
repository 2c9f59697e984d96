#pragma once
// A look at /proc for the user's spreadsheet programs.
#include <sys/types.h>

#include <string>

namespace tolvarin::shell {

#ifndef _WIN32
// True when a process of the user under procRoot is LibreOffice's soffice.bin or
// an Excel run under Wine (EXCEL.EXE, any case). Other users' programs (a headless
// converter of a service, say) cannot hold this user's workbooks open in a way that
// matters here: their lock files are looked at beside the workbooks instead.
// Any failure gives false.
bool IsSpreadsheetProgramRunningIn(const std::string& procRoot, uid_t user);
#endif

// The look at this system's processes for the user running this program (on
// Windows: an EXCEL.EXE of this user's).
bool IsOwnSpreadsheetProgramRunning();

}  // namespace tolvarin::shell
