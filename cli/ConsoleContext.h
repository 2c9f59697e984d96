#pragma once
// The procedures' main window without a window: plain controls, console prompts.
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "base/AppContext.h"
#include "platform/ui/PlainControls.h"

namespace tolvarin::cli {

// Error reports and messages go to the console; questions are answered by
// questionAnswer (ui::vbYes or ui::vbNo); input boxes answer their default.
class ConsolePrompts : public ui::Prompts {
public:
    int questionAnswer = ui::vbNo;
    int MsgBox(const std::string& text, int style, const std::string& title) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    void SetApplicationTitle(const std::string& title) override { title_ = title; }
    std::string ApplicationTitle() const override { return title_; }

private:
    std::string title_ = "Tolvarin";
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
    ui::PlainListView list;
    ui::PlainComboBox combo;
    ui::PlainTextBox text;
    ui::PlainWindowPointer pointer;
    ConsolePrompts prompts;
    MemorySettings settings;
    std::shared_ptr<excelfile::ExcelFactory> excel;
    AppContext form;
};

// The folder of the running executable, without a trailing separator.
std::string ExecutableFolder();

}  // namespace tolvarin::cli
