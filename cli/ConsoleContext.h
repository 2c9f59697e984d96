#pragma once
// The procedures' main window without a window: plain controls, console prompts,
// failures as lines on standard error, and the progress of a run on a terminal.
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/AppContext.h"
#include "base/ErrorReport.h"
#include "platform/ui/PlainControls.h"
#include "platform/ui/RunProgress.h"

namespace tolvarin::cli {

// Messages go to standard output, questions (with their answer) to standard error;
// questions are answered by questionAnswer (ui::vbYes or ui::vbNo); input boxes
// answer their default. Quiet leaves out the closing message of a run, whose
// details the command prints as it goes.
class ConsolePrompts : public ui::Prompts {
public:
    int questionAnswer = ui::vbNo;
    bool quiet = false;
    int MsgBox(const std::string& text, int style, const std::string& title) override;
    // A failure's report goes to standard error with its title, where scripts look for failures.
    void ReportBox(const std::string& text, const std::string& title) override;
    void MsgBoxWithDetails(const std::string& text, const std::string&) override {
        if (!quiet) MsgBox(text, ui::vbOKOnly, {});
    }
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    void SetApplicationTitle(const std::string& title) override { title_ = title; }
    std::string ApplicationTitle() const override { return title_; }

private:
    std::string title_ = "Tolvarin";
};

// One line on standard error per failure: "PATH: DESCRIPTION (LOCATION at line N)",
// without the path outside a run, and without the location unless showLocation.
// The count decides a command's exit status. With holdRowFailures, the failures of
// a run's rows are kept for the command, which tells each row in a line of its own
// (TakeRowFailures), instead of printed as they come.
class ConsoleFailures : public FailureSink {
public:
    long long count = 0;
    bool showLocation = true;
    bool holdRowFailures = false;
    ui::ReportChoice Report(const FailureReport& failure) override;
    // The failures held for the row, in the order they came; they are let go.
    std::vector<FailureReport> TakeRowFailures(long long row);
    // The failure's line on standard error.
    void Print(const FailureReport& failure) const;

private:
    std::map<long long, std::vector<FailureReport>> held_;
};

// "[i/n] path" on standard error when it is a terminal, where someone watches.
class ConsoleProgress : public ui::RunProgress {
public:
    ConsoleProgress();
    bool quiet = false;
    void Begin(long long) override {}
    void ShowRow(long long row, long long rows, const std::string& path) override;
    bool StopRequested() const override { return false; }
    void End() override {}

private:
    bool toTerminal_;  // rows are shown only to a person watching
};

// Settings held for one command only: the command line never changes the user's store.
class MemorySettings : public settings::SettingsStore {
public:
    std::string Get(const std::string& key, const std::string& defaultText) override;
    void Save(const std::string& key, const std::string& text) override { values_[key] = text; }

private:
    std::map<std::string, std::string> values_;
};

struct ConsoleContext {
    ConsoleContext();
    ConsoleContext(const ConsoleContext&) = delete;
    ConsoleContext& operator=(const ConsoleContext&) = delete;
    ui::PlainListView list;
    ui::PlainComboBox combo;
    ui::PlainTextBox text;
    ui::PlainWindowPointer pointer;
    ConsolePrompts prompts;
    ConsoleFailures failures;
    ConsoleProgress progress;
    MemorySettings settings;
    std::shared_ptr<excelfile::ExcelFactory> excel;
    AppContext form;
};

// The text on one line: each line break (CR LF, CR or LF) becomes a blank.
std::string OneLine(const std::string& text);

}  // namespace tolvarin::cli
