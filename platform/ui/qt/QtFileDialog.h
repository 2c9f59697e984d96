#pragma once
// The open-file dialog over Qt's file dialog. It has no result buffer to overflow:
// any number of files can be picked.
#include <QStringList>

#include "platform/ui/Controls.h"

class QWidget;

namespace tolvarin::ui {

class QtFileDialog : public FileDialog {
public:
    explicit QtFileDialog(QWidget* owner = nullptr) : owner_(owner) {}
    void ShowOpen() override;

private:
    QWidget* owner_;
};

// The picked files as FileName holds them: "" for none, the full path of one, or the
// folder followed by NUL and each name when several were picked in one folder.
std::string OpenDialogResult(const QStringList& picked);

// "Description|pattern|Description|pattern" as Qt's name filters.
QStringList NameFilters(const std::string& filter);

}  // namespace tolvarin::ui
