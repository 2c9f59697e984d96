#pragma once
// Message boxes, the run's report box and the input box as Windows draws them, modal
// over the active window.
#include <string>

#include "platform/ui/Prompts.h"

namespace tolvarin::ui {

class Win32Prompts : public Prompts {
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
    ReportChoice RunBox(const std::string& text, const std::string& title, const wchar_t* icon);
    std::string titleOr(const std::string& title) const { return title.empty() ? title_ : title; }
    std::string title_;
};

// The texts of the run's error report box.
constexpr const char* kStopRunButtonCaption = "&Stop the Run";
constexpr const char* kRestAtEndCaption = "Show further failures only at the end";

// Text with every line break (CR LF, lone CR, lone LF) as CR LF, as edit controls
// and boxes show them.
std::string WindowsLineBreaks(const std::string& text);

}  // namespace tolvarin::ui
