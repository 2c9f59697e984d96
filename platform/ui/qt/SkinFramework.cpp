/*
 * Reads a style sheet file, rewrites its relative picture names against the sheet's own folder,
 * and sets the result on a window. LoadSkin must succeed before ApplyWindow, which refuses to run
 * otherwise. The option setters only store their values. ApplySkin runs the whole sequence for a
 * window and does nothing when the skin file is absent.
 */
#include "platform/ui/qt/SkinFramework.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>
#include <filesystem>
#include <system_error>

#include "platform/Failure.h"
#include "platform/ui/qt/WindowLook.h"

namespace tolvarin::ui {

void SkinFramework::LoadSkin(const std::string& path, const std::string&) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(errors::kFileNotFound, "Skin file could not be read: " + path);
    // Reached only after a successful open, so a failed read leaves any earlier sheet and loaded_
    // as they were.
    sheet_ = ResolvePictureNames(QString::fromUtf8(file.readAll()), QFileInfo(file).absolutePath()).toStdString();
    loaded_ = true;
}

// Qt looks a style sheet's url(...) up from the working directory, which is
// wherever the program was started; the skin names its pictures beside itself.
QString SkinFramework::ResolvePictureNames(const QString& sheet, const QString& skinFolder) {
    // Group 1 is the optional opening quote, and \1 demands the same closing one; group 2 is the
    // name. With folder /opt/skin, url(img/a.png) becomes url("/opt/skin/img/a.png"), while a name
    // starting with ':' is a Qt resource and stays as written.
    static const QRegularExpression url(QStringLiteral("url\\(\\s*([\"']?)([^)\"']+)\\1\\s*\\)"));
    QString resolved;
    qsizetype last = 0;
    for (auto it = url.globalMatch(sheet); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(2).trimmed();
        resolved += sheet.mid(last, match.capturedStart() - last);
        if (QDir::isAbsolutePath(name) || name.startsWith(u':'))
            resolved += match.captured(0);
        else
            resolved += QStringLiteral("url(\"%1\")").arg(QDir(skinFolder).filePath(name));
        last = match.capturedEnd();
    }
    return resolved + sheet.mid(last);
}

void SkinFramework::ApplyWindow(QWidget* window) {
    if (!loaded_) throw Failure(errors::kObjectNotSet, "No skin loaded");
    if (!window) throw Failure(errors::kObjectNotSet, "No window to skin");
    // The sheet cascades from the window to every control and dialog it owns.
    window->setStyleSheet(QString::fromStdString(sheet_));
}

}  // namespace tolvarin::ui

namespace tolvarin {

void ApplySkin(QWidget* window, ui::SkinFramework& skin, const std::string& programFolder) {
    const std::string skinFile = programFolder + "/x/o.cjs";
    std::error_code error;
    // The error_code form makes an unreadable path count as a missing file instead of throwing.
    if (!std::filesystem::is_regular_file(skinFile, error)) return;
    ApplyFormColors(window);
    skin.LoadSkin(skinFile, "");
    skin.SetOptions(skin.Options() | 1);
    skin.SetProperty5(true);
    skin.SetProperty10(true);
    skin.ApplyWindow(window);
}

}  // namespace tolvarin
