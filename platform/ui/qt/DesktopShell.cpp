/*
 * Opens addresses and folders with QDesktopServices. The spreadsheet program queries are handed on
 * unchanged to the Own... functions.
 */
#include "platform/ui/qt/DesktopShell.h"

#include <QDesktopServices>
#include <QUrl>

namespace tolvarin::shell {

// The result of openUrl is dropped, so a failure to open is not reported.
void DesktopShell::OpenAddress(const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

bool DesktopShell::OpenFolder(const std::string& path) {
    // The path becomes a file URL; the result tells whether the desktop accepted it.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool DesktopShell::IsSpreadsheetProgramRunning() { return IsOwnSpreadsheetProgramRunning(); }

std::vector<SpreadsheetProcess> DesktopShell::SpreadsheetProgramsRunning() { return OwnSpreadsheetProgramsRunning(); }

}  // namespace tolvarin::shell
