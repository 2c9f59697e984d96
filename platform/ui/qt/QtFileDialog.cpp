#include "platform/ui/qt/QtFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace tolvarin::ui {

std::string OpenDialogResult(const QStringList& picked) {
    if (picked.isEmpty()) return {};
    if (picked.size() == 1) return QDir::toNativeSeparators(picked.first()).toStdString();
    const QString folder = QFileInfo(picked.first()).absolutePath();
    std::string result = QDir::toNativeSeparators(folder).toStdString();
    for (const QString& path : picked) {
        result += '\0';
        result += QFileInfo(path).fileName().toStdString();
    }
    return result;
}

QStringList NameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i];
        const QString pattern = parts[i + 1];
        // Qt takes the patterns from the parentheses of the description.
        if (description.contains('(' + pattern + ')'))
            filters << description;
        else
            filters << description + " (" + QString(pattern).replace(';', ' ') + ')';
    }
    return filters;
}

namespace {

// Wide enough for the name, size, type and date columns of the detail view.
constexpr QSize kFirstDialogSize(900, 560);

// The size the user gave the last open dialog, for the next one.
QSize& LastDialogSize() {
    static QSize size = kFirstDialogSize;
    return size;
}

}  // namespace

void QtFileDialog::ShowOpen() {
    QFileDialog dialog(owner_, QString::fromStdString(DialogTitle));
    dialog.resize(LastDialogSize());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((Flags & cdlOFNAllowMultiselect) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    const QStringList filters = NameFilters(Filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!FileName.empty()) dialog.selectFile(QString::fromStdString(FileName));
    QStringList picked;
    if (dialog.exec() == QDialog::Accepted) picked = dialog.selectedFiles();
    LastDialogSize() = dialog.size();
    FileName = OpenDialogResult(picked);
}

}  // namespace tolvarin::ui
