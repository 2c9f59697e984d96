#pragma once
// The open dialog and the folder picker through Windows' common item dialogs.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Controls.h"

namespace tolvarin::ui {

class Win32FileDialog : public FileDialog {
public:
    explicit Win32FileDialog(HWND owner = nullptr) : owner_(owner) {}
    void SetOwner(HWND owner) { owner_ = owner; }
    void ShowOpen() override;

private:
    HWND owner_;
};

class Win32FolderDialog : public FolderDialog {
public:
    explicit Win32FolderDialog(HWND owner = nullptr) : owner_(owner) {}
    void SetOwner(HWND owner) { owner_ = owner; }
    std::string Browse(const std::string& title, const std::string& startFolder) override;

private:
    HWND owner_;
};

// The dialog's filter "description|pattern|description|pattern" as pairs.
std::vector<std::pair<std::string, std::string>> FilterPairs(const std::string& filter);

// What ShowOpen leaves in FileName for the paths picked: "" for none, the path for
// one, the folder then NUL and each name for several.
std::string OpenDialogResult(const std::vector<std::string>& picked);

}  // namespace tolvarin::ui
