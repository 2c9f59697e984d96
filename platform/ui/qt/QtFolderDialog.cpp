/*
 * Shows Qt's folder-only dialog and turns the chosen folder into a native path string, or an empty
 * string on cancel or when nothing was chosen.
 */
#include "platform/ui/qt/QtFolderDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace tolvarin::ui {

std::string FolderDialogResult(const QString& chosen) {
    if (chosen.isEmpty()) return {};
    QString path = QDir::cleanPath(chosen);
    // A root keeps one trailing slash, so "/" stays "/"; any other folder loses its trailing
    // slashes, so "/data/x/" becomes "/data/x".
    if (QDir(path).isRoot()) {
        if (!path.endsWith('/')) path += '/';
    } else {
        while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    }
    return QDir::toNativeSeparators(path).toStdString();
}

std::string QtFolderDialog::Browse(const std::string& title, const std::string& startFolder) {
    QFileDialog dialog(owner_, QString::fromStdString(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QString start = QString::fromStdString(startFolder);
    // The start folder is used only if it exists as a folder; otherwise the dialog opens where Qt
    // chooses.
    if (!start.isEmpty() && QFileInfo(start).isDir()) dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? std::string() : FolderDialogResult(chosen.first());
}

}  // namespace tolvarin::ui
