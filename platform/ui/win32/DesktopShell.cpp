#include "platform/ui/win32/DesktopShell.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/excelfile/text/WidePaths.h"
#include "platform/shell/SpreadsheetPrograms.h"

namespace tolvarin::shell {

namespace {

void OpenWithHandler(const std::string& target) {
    ShellExecuteW(nullptr, L"open", excelfile::text::Wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

void DesktopShell::OpenAddress(const std::string& url) { OpenWithHandler(url); }

void DesktopShell::OpenFolder(const std::string& path) { OpenWithHandler(path); }

bool DesktopShell::IsSpreadsheetProgramRunning() { return IsOwnSpreadsheetProgramRunning(); }

std::vector<SpreadsheetProcess> DesktopShell::SpreadsheetProgramsRunning() { return OwnSpreadsheetProgramsRunning(); }

std::string UserDataFolder() {
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder)) || folder == nullptr)
        return {};
    std::string path = excelfile::text::Narrow(folder) + "\\Tolvarin";
    CoTaskMemFree(folder);
    return path;
}

}  // namespace tolvarin::shell
