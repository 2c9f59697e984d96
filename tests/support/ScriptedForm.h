#pragma once
// The main window as the procedures see it, built from plain controls and doubles:
// scripted prompts, the scripted Excel, a shell and a file dialog that record.
#include <deque>
#include <string>
#include <vector>

#include "base/AppContext.h"
#include "platform/ui/PlainControls.h"
#include "support/ScriptedExcel.h"
#include "support/ScriptedPrompts.h"

namespace tolvarin::testing {

class ScriptedShell : public shell::Shell {
public:
    bool spreadsheetRunning = false;
    bool lookupFails = false;
    int lookups = 0;
    std::vector<std::string> opened;
    void OpenAddress(const std::string& url) override { opened.push_back(url); }
    bool OpenFolder(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    bool IsSpreadsheetProgramRunning() override {
        ++lookups;
        if (lookupFails) throw Failure(errors::kCannotCreateObject, "lookup failed");
        return spreadsheetRunning;
    }
    std::vector<shell::SpreadsheetProcess> programs;  // named to the guard while spreadsheetRunning
    std::vector<shell::SpreadsheetProcess> SpreadsheetProgramsRunning() override { return programs; }
};

// Answers each ShowOpen with the next scripted file name ("" is a cancel) and
// records the flags it was shown with.
class ScriptedFileDialog : public ui::FileDialog {
public:
    std::deque<std::string> answers;
    std::vector<long> shownFlags;
    std::vector<std::string> shownNames;  // the file name each was shown with
    void ShowOpen() override {
        shownFlags.push_back(Flags);
        shownNames.push_back(FileName);
        FileName = answers.empty() ? std::string() : answers.front();
        if (!answers.empty()) answers.pop_front();
    }
};

struct ScriptedForm {
    ui::PlainListView list;
    ui::PlainComboBox combo;
    ui::PlainTextBox text;
    ui::PlainWindowPointer pointer;
    ScriptedFileDialog dialog;
    ScriptedPrompts prompts;
    ScriptedExcel excel;
    ScriptedShell shell;
    std::vector<std::string> shownCode;
    int helpShown = 0;
    int ended = 0;
    AppContext form;

    ScriptedForm() {
        prompts.SetApplicationTitle("Tolvarin");
        form.ListView1 = &list;
        form.Combo1 = &combo;
        form.Text1 = &text;
        form.Pointer = &pointer;
        form.CommonDialog1 = &dialog;
        form.Prompts = &prompts;
        form.Excel = &excel;
        form.Shell = &shell;
        form.EndProgram = [this] { ++ended; };
        form.ShowMacroCode = [this](const std::string& code) { shownCode.push_back(code); };
        form.ShowMacroAccessHelp = [this] { ++helpShown; };
    }

    std::vector<std::string> ComboEntries() const {
        std::vector<std::string> entries;
        for (int i = 0; i < combo.ListCount(); ++i) entries.push_back(combo.List(i));
        return entries;
    }

    // What the user saw, in order: "report Form1.PushButton7_Click 112" for an error
    // report (location without "in " and the project identifier, and the line), the
    // text for any other box.
    std::vector<std::string> Seen() const {
        std::vector<std::string> seen;
        for (const auto& box : prompts.shown) {
            if (box.title == "Application Error") {
                auto lineBreak = box.text.rfind("\r\nin ");
                auto name = box.text.find('.', lineBreak) + 1;
                auto at = box.text.find(" at line ", name);
                auto end = box.text.find('\r', at + 1);
                seen.push_back("report " + box.text.substr(name, at - name) + " " +
                               box.text.substr(at + 9, end - at - 9));
            } else if (box.kind == "RunRefusalBox") {
                seen.push_back("refused: " + box.text);
            } else {
                seen.push_back(box.text);
            }
        }
        return seen;
    }

    // The descriptions of the error reports, in order.
    // The failures told during a run: a report's description, a refusal's text.
    std::vector<std::string> ReportDescriptions() const {
        std::vector<std::string> descriptions;
        for (const auto& box : prompts.shown) {
            if (box.kind == "RunRefusalBox") descriptions.push_back(box.text);
            else if (box.title == "Application Error") descriptions.push_back(box.text.substr(0, box.text.rfind("\r\nin ")));
        }
        return descriptions;
    }
};

}  // namespace tolvarin::testing
