#pragma once
// The folder-choosing dialog over Qt's directory dialog.
#include <QString>

#include "platform/ui/Controls.h"

class QWidget;

namespace tolvarin::ui {

class QtFolderDialog : public FolderDialog {
public:
    explicit QtFolderDialog(QWidget* owner = nullptr) : owner_(owner) {}
    // Opens in the start folder when it exists. Gives "" on cancel; a root folder
    // keeps its separator, any other folder comes without a trailing one.
    std::string Browse(const std::string& title, const std::string& startFolder) override;

private:
    QWidget* owner_;
};

// The chosen directory in the form Browse returns.
std::string FolderDialogResult(const QString& chosen);

}  // namespace tolvarin::ui
