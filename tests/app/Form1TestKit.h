/*
 * Supplies the doubles and the rig that build the real Form1 offscreen for tests.
 * MemorySettingsStore, RecordingShell and the two ExcelFactory doubles are the services handed to
 * Form1 through Form1Services, and each one records or scripts what the window asks of it.
 * Form1Rig owns the doubles and the window. Build wires the doubles into a new Form1, Load adds
 * Form_Load, and Show waits for the window to be exposed, so tests call Build or Load before Show
 * or the list helpers. window is declared last, so it is destroyed before the doubles it points
 * to.
 */
#pragma once
// Builds the real main window offscreen with doubles for its services.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "support/ScriptedPrompts.h"

namespace tolvarin::testing {

// Keeps settings in a map. Get returns the default for an absent key, and savedKeys records every
// Save in call order, repeats included.
class MemorySettingsStore : public settings::SettingsStore {
public:
    std::map<std::string, std::string> values;
    std::string failingKey;  // a Get of this key throws
    std::vector<std::string> savedKeys;
    std::string Get(const std::string& key, const std::string& defaultText) override {
        if (key == failingKey) throw std::runtime_error("Settings store unreadable");
        auto found = values.find(key);
        return found == values.end() ? defaultText : found->second;
    }
    void Save(const std::string& key, const std::string& text) override {
        values[key] = text;
        savedKeys.push_back(key);
    }
};

class RecordingShell : public shell::Shell {
public:
    std::vector<std::string> addresses, folders;
    bool opensFolders = true;  // false: no file manager can be started
    void OpenAddress(const std::string& url) override { addresses.push_back(url); }
    // Records each folder asked for and reports success or failure as opensFolders says.
    bool OpenFolder(const std::string& path) override {
        folders.push_back(path);
        return opensFolders;
    }
    // Always reports that no spreadsheet program is running.
    bool IsSpreadsheetProgramRunning() override { return false; }
};

// An Excel that starts and holds no workbooks.
class IdleExcel : public excelfile::ExcelFactory {
    // Holds no workbooks: Count is zero, and Open and Item always throw the errors the real
    // collection would give.
    struct NoWorkbooks : excelfile::Workbooks {
        std::shared_ptr<excelfile::Workbook> Open(const std::string& name, std::optional<bool>) override {
            throw Failure(errors::kFileNotFound, "No workbooks here: " + name);
        }
        long Count() override { return 0; }
        std::shared_ptr<excelfile::Workbook> Item(long) override {
            throw Failure(errors::kSubscriptOutOfRange, "Subscript out of range");
        }
    };
    // An application whose alert setting and Quit do nothing, so nothing has to be shut down.
    struct App : excelfile::Application {
        std::string Name() override { return "Microsoft Excel"; }
        std::shared_ptr<excelfile::Workbooks> Workbooks() override { return std::make_shared<NoWorkbooks>(); }
        void SetDisplayAlerts(bool) override {}
        void Quit() override {}
    };

public:
    // Each call returns a new application with an empty workbook list.
    std::shared_ptr<excelfile::Application> CreateApplication() override { return std::make_shared<App>(); }
};

// An Excel that cannot be started: no instance can be created.
class NoExcel : public excelfile::ExcelFactory {
public:
    std::shared_ptr<excelfile::Application> CreateApplication() override {
        // Always throws, so every attempt to start an application fails with kCannotCreateObject.
        throw Failure(errors::kCannotCreateObject, "ActiveX component can't create object");
    }
};

// The program folder of the build, where the data files lie beside the executables.
inline std::string BuildProgramFolder() { return TOLVARIN_BINARY_DIR; }

struct Form1Rig {
    ScriptedPrompts prompts;
    MemorySettingsStore settings;
    RecordingShell shell;
    QTemporaryDir emptyFolder;
    std::shared_ptr<excelfile::ExcelFactory> excel = std::make_shared<IdleExcel>();
    // services.random reads this on each call, so a test sets it before Load; see
    // HomePageOpensOnlyOnADrawOfSeven for the band that opens the page.
    double draw = 0.5;
    int endProgramCalls = 0;
    std::unique_ptr<Form1> window;

    // programFolder "" means an empty folder without data files.
    void Build(std::string programFolder = {}, ui::FileDialog* fileDialog = nullptr) {
        Form1Services services;
        services.prompts = &prompts;
        services.settings = &settings;
        services.excel = excel;
        services.shell = &shell;
        // The lambdas capture this and read the rig's fields at call time, so the rig must outlive
        // the window.
        services.random = [this] { return draw; };
        services.endProgram = [this] { ++endProgramCalls; };
        // An empty argument means the rig's own empty temporary folder, which holds no data files.
        services.programFolder = programFolder.empty() ? emptyFolder.path().toStdString() : programFolder;
        services.fileDialog = fileDialog;
        // A second Build replaces the window and destroys the earlier one.
        window = std::make_unique<Form1>(services);
    }

    void Load(std::string programFolder = {}) {
        Build(std::move(programFolder));
        window->Form_Load();
    }

    void Show() {
        window->show();
        // Throws rather than asserting, so it can be called from helpers that return values as
        // well as from tests.
        if (!QTest::qWaitForWindowExposed(window.get())) throw std::runtime_error("window not exposed");
    }

    void AddRows(const std::vector<std::string>& rows) {
        for (const auto& row : rows) window->List().Add(row);
    }

    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        // The list is 1-based, so rows are read from Text(1) through Text(Count()).
        for (int i = 1; i <= window->List().Count(); ++i) out.push_back(window->List().Text(i));
        return out;
    }

    // The centre of row index (1-based) in the list's viewport.
    QPoint RowCentre(int index) const {
        auto* tree = window->ListView1;
        // Converts the 1-based row index to the tree's 0-based item index.
        return tree->visualItemRect(tree->topLevelItem(index - 1)).center();
    }
};

}  // namespace tolvarin::testing
