#pragma once
// Message boxes and input boxes as Qt dialogs, modal over the active window.
#include "platform/ui/Prompts.h"

namespace tolvarin::ui {

class QtPrompts : public Prompts {
public:
    int MsgBox(const std::string& text, int style = vbOKOnly, const std::string& title = {}) override;
    ReportChoice RunReportBox(const std::string& text, const std::string& title) override;
    ReportChoice RunRefusalBox(const std::string& text) override;
    void MsgBoxWithDetails(const std::string& text, const std::string& details) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    void SetApplicationTitle(const std::string& title) override { title_ = title; }
    std::string ApplicationTitle() const override { return title_; }

private:
    std::string title_;
};

// The texts of the run's error report box.
constexpr const char* kStopRunButton = "&Stop the Run";
constexpr const char* kRestAtEndCheckBox = "Show further failures only at the end";
// The closing message's button that puts its text and details on the clipboard.
constexpr const char* kCopyDetailsButton = "&Copy";

// The message text with its CR LF and lone CR line breaks as the line feeds Qt shows.
std::string DisplayLineBreaks(const std::string& text);

}  // namespace tolvarin::ui
