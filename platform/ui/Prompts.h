#pragma once
// Message boxes and input boxes. The window program shows Qt dialogs, tests use a
// scripted double that records what was shown, the command line uses the console.
#include <string>

namespace tolvarin::ui {

// Style values as the system passes them: buttons plus icon.
constexpr int vbOKOnly = 0;
constexpr int vbYesNo = 4;
constexpr int vbExclamation = 48;

// Answers.
constexpr int vbOK = 1;
constexpr int vbCancel = 2;
constexpr int vbYes = 6;
constexpr int vbNo = 7;

// What the user chose in the error report box of a run, besides closing it.
struct ReportChoice {
    bool stopRun = false;    // end the run after the current row
    bool restAtEnd = false;  // show the run's further failures only in its closing message
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // An empty title means the application title.
    virtual int MsgBox(const std::string& text, int style = vbOKOnly, const std::string& title = {}) = 0;

    // The error report box of a run: besides OK, a way to stop the run and the check
    // box "Show further failures only at the end". Where there is no such box, the
    // plain report box, and the run goes on.
    virtual ReportChoice RunReportBox(const std::string& text, const std::string& title) {
        MsgBox(text, vbOKOnly + vbExclamation, title);
        return {};
    }

    // A row of a run refused for a condition the user can act on (not a workbook,
    // locked, in use, ...): the text alone in a plain box without an icon, with the
    // same choices as the run's error report box. Where there is no such box, a
    // plain message, and the run goes on.
    virtual ReportChoice RunRefusalBox(const std::string& text) {
        MsgBox(text, vbOKOnly);
        return {};
    }

    // The error report box of a failure outside a run, under its title.
    virtual void ReportBox(const std::string& text, const std::string& title) {
        MsgBox(text, vbOKOnly + vbExclamation, title);
    }

    // An OK message whose details the user may unfold; where that cannot be, the text alone.
    virtual void MsgBoxWithDetails(const std::string& text, const std::string& details) {
        (void)details;
        MsgBox(text, vbOKOnly);
    }

    // Returns the typed text, or "" on Cancel. An empty title means the application title.
    virtual std::string InputBox(const std::string& prompt, const std::string& title,
                                 const std::string& defaultText) = 0;

    // The caption of every box shown without one of its own.
    virtual void SetApplicationTitle(const std::string& title) = 0;
    virtual std::string ApplicationTitle() const = 0;
};

}  // namespace tolvarin::ui
