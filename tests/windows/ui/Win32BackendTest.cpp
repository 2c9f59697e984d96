// The window's logic on the Windows backend: the native controls keep the contract
// the logic relies on, and the main window's buttons do what they do on Linux.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/win32/Form1.h"
#include "platform/Failure.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/excelfile/text/WidePaths.h"
#include "platform/ui/win32/FormWindows.h"
#include "platform/ui/win32/Win32FileDialogs.h"
#include "platform/ui/win32/Win32Prompts.h"
#include "support/ScriptedPrompts.h"

namespace tolvarin::testing {
namespace {

namespace fs = std::filesystem;

// Settings kept in a map, so a test can read what the window saved straight from values. Get gives
// defaultText for a key that was never saved, and Save replaces any earlier text.
class MemorySettingsStore : public settings::SettingsStore {
public:
    std::map<std::string, std::string> values;
    std::string Get(const std::string& key, const std::string& defaultText) override {
        const auto found = values.find(key);
        return found == values.end() ? defaultText : found->second;
    }
    void Save(const std::string& key, const std::string& text) override { values[key] = text; }
};

// Records each folder the window asks to open, and always reports success. Addresses are ignored,
// and the spreadsheet program is never reported as running.
class RecordingShell : public shell::Shell {
public:
    std::vector<std::string> folders;
    void OpenAddress(const std::string&) override {}
    bool OpenFolder(const std::string& path) override {
        folders.push_back(path);
        return true;
    }
    bool IsSpreadsheetProgramRunning() override { return false; }
};

// A program folder of its own with the data files, so a run may change its samples.
fs::path ProgramFolderCopy(const std::string& name) {
    // The name per test keeps runs apart. The folder is removed first so nothing from an earlier
    // run is left, and then the contents of the data folder are copied into it.
    const fs::path folder = fs::temp_directory_path() / ("tolvarin-win32-ui-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(fs::path(TOLVARIN_DATA_DIR), folder, fs::copy_options::recursive);
    return folder;
}

// Each test calls Load with its own name, so each gets a fresh copy of the program folder and a
// fresh window. The services handed to the window point at this fixture's members.
class MainWindowRig : public ::testing::Test {
protected:
    ScriptedPrompts prompts;
    MemorySettingsStore settings;
    RecordingShell shell;
    int endProgramCalls = 0;
    fs::path programFolder;
    std::unique_ptr<Form1> window;

    // The window is built from services pointing at the fixture's prompts, settings and shell, so
    // the tests can script answers and inspect effects. Form_Load runs only after construction, as
    // it would when the window opens.
    void Load(const std::string& name) {
        programFolder = ProgramFolderCopy(name);
        Form1Services services;
        services.prompts = &prompts;
        services.settings = &settings;
        services.excel = excelfile::MakeExcelFileFactory();
        services.shell = &shell;
        services.random = [] { return 0.5; };  // never the occasional home page
        services.endProgram = [this] { ++endProgramCalls; };
        services.programFolder = programFolder.string();
        window = std::make_unique<Form1>(services);
        window->Form_Load();
    }

    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        // The list's rows are numbered from 1, so the loop runs from 1 to Count inclusive.
        for (int i = 1; i <= window->List().Count(); ++i) rows.push_back(window->List().Text(i));
        return rows;
    }

    // What the list's status column shows for a row (1-based).
    std::string StatusColumnText(int row) {
        wchar_t text[256] = {};
        LVITEMW item{};
        // Subitem 1 is the list view's second column, the status column. The list view numbers its
        // items from 0, so the message gets row - 1. Text longer than 255 characters is cut to fit
        // the buffer.
        item.iSubItem = 1;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(window->ListView1(), LVM_GETITEMTEXTW, row - 1, reinterpret_cast<LPARAM>(&item));
        return excelfile::text::Narrow(text);
    }

    std::string HeaderText(int column) {
        wchar_t text[128] = {};
        LVCOLUMNW header{};
        // Without LVCF_TEXT the control would not copy the header text into the buffer. Columns
        // are given from 1 and sent as column - 1.
        header.mask = LVCF_TEXT;
        header.pszText = text;
        header.cchTextMax = 128;
        SendMessageW(window->ListView1(), LVM_GETCOLUMNW, column - 1, reinterpret_cast<LPARAM>(&header));
        return excelfile::text::Narrow(text);
    }

    void TearDown() override {
        // The window is destroyed before its program folder is deleted. The deletion is skipped
        // when Load never ran.
        window.reset();
        if (!programFolder.empty()) fs::remove_all(programFolder);
    }
};

// Returns the Failure number the action throws, or 0 if it throws nothing. Exceptions of other
// types pass through. For example, reading row 0 of the list gives 35600.
long FailureNumber(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.Number();
    }
    return 0;
}

TEST_F(MainWindowRig, TheListKeepsEachRowsStatusWithTheRow) {
    Load("statuses");
    ui::ListView& list = window->List();
    for (const char* path : {"a.xls", "b.xls", "c.xls"}) list.Add(path);
    // Status goes on b.xls, at row 2. Removing row 1 moves b.xls up to row 1, and the status must
    // move with it.
    list.SetStatus(2, {ui::RowOutcomeKind::Changed, "Changed"});
    list.Remove(1);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"b.xls", "c.xls"}));
    EXPECT_EQ(list.Status(1), (ui::RowStatus{ui::RowOutcomeKind::Changed, "Changed"}));
    EXPECT_EQ(StatusColumnText(1), "Changed");
    // The row that takes a removed row's place never inherits its status.
    list.Remove(1);
    list.Add("d.xls");
    EXPECT_EQ(list.Status(2), ui::RowStatus{});
    EXPECT_EQ(StatusColumnText(2), "");
    list.SetText(1, "e.xls");
    EXPECT_EQ(list.Text(1), "e.xls");
}

TEST_F(MainWindowRig, SelectionAndIndexesFollowTheContract) {
    Load("selection");
    ui::ListView& list = window->List();
    for (const char* path : {"a.xls", "b.xls", "c.xls"}) list.Add(path);
    // Index 0 means no row is selected, both before any Select and after Clear.
    EXPECT_EQ(list.SelectedIndex(), 0);
    list.Select(3);
    EXPECT_EQ(list.SelectedIndex(), 3);
    EXPECT_EQ(list.SelectedIndexes(), std::vector<int>{3});
    // Selecting row 1 replaces the earlier selection instead of adding to it.
    list.Select(1);
    EXPECT_EQ(list.SelectedIndexes(), std::vector<int>{1});
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.SelectedIndex(), 0);

    // Out of range, as the logic expects it: "Index out of bounds" and "Invalid property value".
    const struct {
        const char* what;
        std::function<void()> action;
        long number;
    } refusals[] = {
        {"row 0", [&] { (void)list.Text(0); }, 35600},
        {"row past the end", [&] { list.Remove(1); }, 35600},
        {"status of no row", [&] { list.SetStatus(1, {}); }, 35600},
        {"combo index past the end", [&] { window->Combo().SetListIndex(0); }, 380},
        {"combo entry past the end", [&] { (void)window->Combo().List(0); }, 380},
    };
    for (const auto& refusal : refusals) EXPECT_EQ(FailureNumber(refusal.action), refusal.number) << refusal.what;
}

TEST_F(MainWindowRig, TheStartUpSetsTheWindowUp) {
    Load("startup");
    EXPECT_EQ(ui::WindowText(window->Handle()), "Tolvarin");
    EXPECT_EQ(HeaderText(1), "Excel File(s)");
    EXPECT_EQ(HeaderText(2), "Status");
    // Nothing to view before a macro workbook is chosen.
    EXPECT_FALSE(IsWindowEnabled(window->Button(2)));
    // Tab goes through the window from top to bottom, left to right.
    const std::vector<HWND> expected = {window->ListView1(), window->Button(3), window->Button(6), window->Button(5),
                                        window->Button(8),   window->Button(4), window->Text1(),   window->Button(1),
                                        window->Combo1(),    window->Check1(),  window->Button(7)};
    // Button(2) is missing from the expected order because it is disabled until a macro workbook
    // is chosen.
    std::vector<HWND> order = window->TabOrder();
    // "View Code" is off, and Tab passes it by.
    EXPECT_EQ(order, expected);
}

TEST_F(MainWindowRig, LoadSampleFilesFillsTheListAndTheMacroList) {
    Load("samples");
    // The single "No" answers the question about opening the samples' folder, and the empty
    // shell.folders at the end confirms it stayed closed.
    prompts.msgBoxAnswers = {ui::vbNo};  // the samples' folder is not opened
    SendMessageW(window->Button(8), BM_CLICK, 0, 0);
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    for (const std::string& row : rows) EXPECT_TRUE(fs::exists(row)) << row;
    EXPECT_EQ(HeaderText(1), "Excel File(s) (4)");
    // The macro workbook's path is the program folder joined to the rest with forward slashes.
    EXPECT_EQ(window->Text().Text(), programFolder.string() + "/Macro/Book1.xls");
    ASSERT_GT(window->Combo().ListCount(), 0);
    EXPECT_EQ(window->Combo().List(0), "AutoFitAllColumns");
    EXPECT_TRUE(IsWindowEnabled(window->Button(2)));
    EXPECT_TRUE(shell.folders.empty());
}

TEST_F(MainWindowRig, ARunFromTheStartButtonChangesTheSamplesAndShowsEachRowsOutcome) {
    Load("run");
    prompts.msgBoxAnswers = {ui::vbNo};
    SendMessageW(window->Button(8), BM_CLICK, 0, 0);
    // The first macro is chosen before the start button is pressed, so the run has a macro to
    // apply.
    window->Combo().SetListIndex(0);
    SendMessageW(window->Button(7), BM_CLICK, 0, 0);
    ASSERT_FALSE(prompts.shown.empty());
    // The last box shown is the summary at the end of the run; its details must be empty when
    // every workbook changed.
    const ShownBox& closing = prompts.shown.back();
    EXPECT_EQ(closing.text, "Done.\r\n\r\n4 workbook(s) changed, 0 not changed.");
    EXPECT_TRUE(closing.details.empty()) << closing.details;
    for (int row = 1; row <= window->List().Count(); ++row) {
        EXPECT_EQ(window->List().Status(row).kind, ui::RowOutcomeKind::Changed) << row;
        EXPECT_EQ(StatusColumnText(row), window->List().Status(row).text);
    }
    // The controls answer again, and the progress window is gone.
    EXPECT_TRUE(IsWindowEnabled(window->Button(7)));
    EXPECT_TRUE(IsWindowEnabled(window->ListView1()));
    EXPECT_FALSE(window->Logic().Running());
}

TEST_F(MainWindowRig, TheCheckBoxAndTheMacroChoiceAreRemembered) {
    Load("remembered");
    SendMessageW(window->Check1(), BM_CLICK, 0, 0);
    EXPECT_EQ(settings.values["SkipPresent"], "True");
    EXPECT_TRUE(window->Context().RunOptions.skipPresent);
    prompts.msgBoxAnswers = {ui::vbNo};
    SendMessageW(window->Button(8), BM_CLICK, 0, 0);
    // More than two entries are required so that index 2 exists.
    ASSERT_GT(window->Combo().ListCount(), 2);
    // A choice made by the program reaches the logic as the user's does.
    window->Combo().SetListIndex(2);
    EXPECT_EQ(settings.values["MacroProcedure"], window->Combo().List(2));
}

// What the code window showed, read from inside its modal wait.
struct CodeWindowSeen {
    bool opened = false;
    std::string text;
    bool readOnly = false;
};
// A function-level static, because the timer callback is a plain function and cannot capture the
// fixture.
CodeWindowSeen& SeenCodeWindow() {
    static CodeWindowSeen seen;
    return seen;
}

// Looks at the open code window, then presses Escape in its text.
void CALLBACK LookAtCodeWindow(HWND owner, UINT, UINT_PTR id, DWORD) {
    // The timer keeps firing every 50 milliseconds until the code window exists. Only then is it
    // killed, so the window is read once. Sending Escape to the text control ends the modal wait
    // that the click started.
    HWND code = ui::OpenCodeWindow();
    if (code == nullptr) return;
    KillTimer(owner, id);
    HWND text = GetDlgItem(code, 1);
    SeenCodeWindow() = {true, ui::WindowText(text), (GetWindowLongPtrW(text, GWL_STYLE) & ES_READONLY) != 0};
    SendMessageW(text, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(MainWindowRig, TheCodeWindowShowsTheMacroReadOnlyAndEscapeClosesIt) {
    Load("code");
    prompts.msgBoxAnswers = {ui::vbNo};
    SendMessageW(window->Button(8), BM_CLICK, 0, 0);
    window->Combo().SetListIndex(0);
    // Cleared first, so a window seen in an earlier run cannot pass this test.
    SeenCodeWindow() = {};
    constexpr UINT_PTR kLookTimer = 77;
    // The callback kills the timer with the id it is handed, so this id only has to be unique on
    // the window.
    SetTimer(window->Handle(), kLookTimer, 50, &LookAtCodeWindow);
    // Returns once the window is closed.
    SendMessageW(window->Button(2), BM_CLICK, 0, 0);
    const CodeWindowSeen seen = SeenCodeWindow();
    ASSERT_TRUE(seen.opened);
    EXPECT_NE(seen.text.find("Sub AutoFitAllColumns()\r\n"), std::string::npos) << seen.text;
    EXPECT_TRUE(seen.readOnly);
    EXPECT_EQ(ui::OpenCodeWindow(), nullptr);
}

// What Explorer hands a window that takes dropped files: a DROPFILES block with
// the paths after it, each ended by NUL, and one more NUL at the end.
HDROP DroppedFiles(const std::vector<std::string>& paths) {
    std::wstring names;
    // Each wide path ends with NUL, and one more NUL ends the list. For paths "a" and "b" the list
    // is a\0b\0\0: five characters, 10 bytes after the header.
    for (const std::string& path : paths) names += excelfile::text::Wide(path) + L'\0';
    names += L'\0';
    const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    // GHND gives movable, zeroed memory, so the drop point and the other header fields stay zero.
    // pFiles is the offset from the block's start to the list, and fWide marks the names as
    // UTF-16.
    HGLOBAL block = GlobalAlloc(GHND, size);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    return static_cast<HDROP>(block);
}

TEST_F(MainWindowRig, FilesAndFoldersDroppedOnTheListBecomeRows) {
    Load("drop");
    const fs::path samples = programFolder / "Samples";
    const std::string budget = (samples / "Budget 2026.xlsm").string();
    SendMessageW(window->ListView1(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(DroppedFiles({budget, (programFolder / "Macro").string()})), 0);
    const std::vector<std::string> rows = Rows();
    // The file, and every file below the dropped folder.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], budget);
    EXPECT_NE(rows[1].find("Book1.xls"), std::string::npos) << rows[1];
    EXPECT_EQ(HeaderText(1), "Excel File(s) (2)");
}

TEST_F(MainWindowRig, CloseAsksTheLogicAndEndsTheProgram) {
    Load("close");
    SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(endProgramCalls, 1);
    // The window's place is kept for the next start.
    EXPECT_FALSE(settings.values["WindowPlacement"].empty());
}

TEST(Win32Texts, DialogFiltersAndResults) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Names and patterns alternate between the bars. An unpaired last part is dropped, and an
    // empty filter gives no pairs.
    EXPECT_EQ(ui::FilterPairs("Excel Files (*.xls;*.xlsm)|*.xls;*.xlsm|All Files (*.*)|*.*"),
              (Pairs{{"Excel Files (*.xls;*.xlsm)", "*.xls;*.xlsm"}, {"All Files (*.*)", "*.*"}}));
    EXPECT_EQ(ui::FilterPairs(""), Pairs{});
    EXPECT_EQ(ui::FilterPairs("odd|*.x|left over"), (Pairs{{"odd", "*.x"}}));

    const struct {
        std::vector<std::string> picked;
        std::string result;
    } results[] = {
        {{}, ""},
        {{"C:\\a\\b.xls"}, "C:\\a\\b.xls"},
        {{"C:\\a\\b.xls", "C:\\a\\c d.xlsm"}, std::string("C:\\a\0b.xls\0c d.xlsm", 19)},
    };
    for (const auto& [picked, result] : results) EXPECT_EQ(ui::OpenDialogResult(picked), result);
}

TEST(Win32Texts, LineBreaksBecomeWhatEditControlsShow) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb", "a\r\nb"}, {"a\nb", "a\r\nb"}, {"a\rb", "a\r\nb"}, {"a\n\nb\r", "a\r\n\r\nb\r\n"}, {"", ""},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(ui::WindowsLineBreaks(text), shown) << text;
}

}  // namespace
}  // namespace tolvarin::testing

int main(int argc, char** argv) {
    // Registers the common control classes, the list view among them, before any test creates a
    // window that uses them.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
