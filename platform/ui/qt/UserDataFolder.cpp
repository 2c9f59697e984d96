/*
 * Names the program's folder under the toolkit's writable generic data location, or gives empty
 * text when the toolkit names no location.
 */
#include "platform/ui/qt/UserDataFolder.h"

#include <QStandardPaths>
#include <filesystem>

namespace tolvarin::shell {

namespace fs = std::filesystem;

std::string UserDataFolder() {
    const std::string data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    return data.empty() ? std::string() : (fs::path(data) / "tolvarin").string();
}

}  // namespace tolvarin::shell
