/*
 * Hands addresses and folders to the Windows shell's open action, forwards the spreadsheet-program
 * checks, and names the program's folder under the user's local application data.
 */
#include "platform/ui/win32/DesktopShell.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/excelfile/text/WidePaths.h"
#include "platform/shell/SpreadsheetPrograms.h"

namespace tolvarin::shell {

namespace {

// ShellExecuteW tells success by a value above 32; below, nothing was started.
bool OpenWithHandler(const std::string& target) {
    const HINSTANCE started =
        ShellExecuteW(nullptr, L"open", excelfile::text::Wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(started) > 32;
}

}  // namespace

// The shell's result is dropped here, whereas OpenFolder reports whether anything started.
void DesktopShell::OpenAddress(const std::string& url) { OpenWithHandler(url); }

bool DesktopShell::OpenFolder(const std::string& path) { return OpenWithHandler(path); }

bool DesktopShell::IsSpreadsheetProgramRunning() { return IsOwnSpreadsheetProgramRunning(); }

std::vector<SpreadsheetProcess> DesktopShell::SpreadsheetProgramsRunning() { return OwnSpreadsheetProgramsRunning(); }

std::string UserDataFolder() {
    PWSTR folder = nullptr;
    // KF_FLAG_CREATE has Windows create the local data folder if it is missing; the returned
    // string is freed with CoTaskMemFree once copied.
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder)) || folder == nullptr)
        return {};
    std::string path = excelfile::text::Narrow(folder) + "\\Tolvarin";
    CoTaskMemFree(folder);
    return path;
}

}  // namespace tolvarin::shell
