#pragma once
// The main window's logic: its start-up, its buttons, the check box under the macro
// list, the pointer rules and the closing. It acts on the window through
// ui::MainWindowView and answers its events, whatever toolkit draws it.
#include <functional>
#include <memory>
#include <string>

#include "base/AppContext.h"
#include "filelist/WatchedList.h"
#include "platform/ui/MainWindowView.h"

namespace tolvarin {

// What the window is built with: the program hands in the desktop's services,
// tests hand in doubles.
struct Form1Services {
    ui::Prompts* prompts = nullptr;
    settings::SettingsStore* settings = nullptr;
    std::shared_ptr<excelfile::ExcelFactory> excel;
    shell::Shell* shell = nullptr;
    std::function<double()> random;     // a draw in [0, 1)
    std::function<void()> endProgram;   // ends the program at once
    std::string programFolder;          // without a trailing separator
    std::string samplesFolder;          // the one a run may change; programFolder/Samples when empty
    ui::FileDialog* fileDialog = nullptr;      // the toolkit's open dialog when none is given
    ui::FolderDialog* folderDialog = nullptr;  // the toolkit's folder dialog when none is given
};

class MainForm : public ui::MainWindowEvents {
public:
    // Sets up the context on the window and hands it the list's events.
    MainForm(Form1Services services, ui::MainWindowView& window);
    ~MainForm() override;

    // The start-up sequence; it may end the program through the Excel check.
    void Form_Load();

    AppContext& Context() { return form_; }

    void PushButtonClick(int number) override;
    void Check1Click() override;
    void Combo1Click() override;
    void FormMouseMove() override;
    void Frame1MouseMove() override;
    void PushButtonMouseMove() override;
    bool QueryUnload() override;
    void FormUnload() override;

    // True while a run goes.
    bool Running() const { return running_; }

private:
    void Check1_Click();
    // "&Start Tolvarin": the run, each row's outcome shown beside it.
    void StartRun();
    // After any change of the list's rows.
    void ListChanged();
    // "View Code" is for a listed procedure.
    void EnableViewCode();
    void RememberMacroChoice();
    void RestoreMacroChoice();
    void RestorePlacement();
    void RememberPlacement();

    Form1Services services_;
    ui::MainWindowView& window_;
    WatchedList list_;
    AppContext form_;
    bool headerShown_ = false;
    bool running_ = false;
    bool closeAfterRun_ = false;
    bool restoring_ = false;
};

}  // namespace tolvarin
