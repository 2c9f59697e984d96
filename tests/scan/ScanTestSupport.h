#pragma once
// A main window without windows for the scan's procedures: plain controls, scripted
// prompts, settings in memory and a folder dialog that answers from a script.
#include <deque>
#include <map>
#include <string>

#include "base/AppContext.h"
#include "platform/ui/PlainControls.h"
#include "support/ScriptedPrompts.h"

namespace tolvarin::testing {

class MemorySettings : public settings::SettingsStore {
public:
    std::map<std::string, std::string> values;
    // A missing key gives defaultText and stores nothing, so later reads of that key still see the
    // default.
    std::string Get(const std::string& key, const std::string& defaultText) override {
        auto it = values.find(key);
        return it == values.end() ? defaultText : it->second;
    }
    void Save(const std::string& key, const std::string& text) override { values[key] = text; }
};

class ScriptedFolderDialog : public ui::FolderDialog {
public:
    std::deque<std::string> answers;  // "" is a cancel
    struct Call {
        std::string title;
        std::string startFolder;
    };
    std::vector<Call> calls;
    // Each call is recorded before it is answered, so tests can check the title and start folder
    // even when no answers are scripted.
    std::string Browse(const std::string& title, const std::string& startFolder) override {
        calls.push_back({title, startFolder});
        if (answers.empty()) return {};
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

struct TestForm {
    // form holds pointers to this object's own members, so a copy of TestForm would still point at
    // the original's members.
    TestForm() {
        form.ListView1 = &list;
        form.Pointer = &pointer;
        form.Prompts = &prompts;
        form.Settings = &settings;
        form.FolderDialog = &folderDialog;
        prompts.SetApplicationTitle("Tolvarin");
    }
    ui::PlainListView list;
    ui::PlainWindowPointer pointer;
    ScriptedPrompts prompts;
    MemorySettings settings;
    ScriptedFolderDialog folderDialog;
    AppContext form;
};

}  // namespace tolvarin::testing
