#include "platform/ui/SkinFramework.h"

#include <QFile>
#include <QWidget>

#include "platform/Failure.h"

namespace tolvarin::ui {

void SkinFramework::LoadSkin(const std::string& path, const std::string&) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(errors::kFileNotFound, "Skin file could not be read: " + path);
    sheet_ = file.readAll().toStdString();
    loaded_ = true;
}

void SkinFramework::ApplyWindow(QWidget* window) {
    if (!loaded_) throw Failure(errors::kObjectNotSet, "No skin loaded");
    if (!window) throw Failure(errors::kObjectNotSet, "No window to skin");
    // The sheet cascades from the window to every control and dialog it owns.
    window->setStyleSheet(QString::fromStdString(sheet_));
}

}  // namespace tolvarin::ui
