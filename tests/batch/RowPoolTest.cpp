// A run whose workbooks are opened, changed and checked side by side: the user
// sees what a run one row after another shows, and a stop leaves every workbook
// after its row exactly as it was, though workers had written their new files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "batch/BatchRun.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/excelfile/SafeSave.h"
#include "support/LastModule.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

namespace fs = std::filesystem;

const std::string kHello = "Sub Hello()\r\n    MsgBox \"hello\"\r\nEnd Sub";

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "tolvarin-pool-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path_); }
    // A copy of the fixture (or of text, for a file that is no workbook) named name.
    std::string Add(const std::string& name, const std::string& fixture) {
        const fs::path path = path_ / name;
        if (fixture.find('/') == std::string::npos)
            std::ofstream(path) << fixture;
        else
            fs::copy_file(std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + fixture, path);
        return path.string();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The engine, counting the instances made: one per workbook a row opens.
class CountingExcel : public excelfile::ExcelFactory {
public:
    std::shared_ptr<excelfile::ExcelFactory> engine = excelfile::MakeExcelFileFactory();
    std::atomic<int> created{0};
    std::shared_ptr<excelfile::Application> CreateApplication() override {
        ++created;
        return engine->CreateApplication();
    }
    std::shared_ptr<excelfile::SaveGroup> CreateSaveGroup() override { return engine->CreateSaveGroup(); }
    std::shared_ptr<excelfile::SaveGroup> CreateHeldSaveGroup() override { return engine->CreateHeldSaveGroup(); }
};

void ChooseHello(testing::ScriptedForm& f) {
    f.combo.AddItem("Hello");
    f.form.MacroCodes = {kHello};
    f.combo.SetListIndex(0);
}

// Every new file written, as the engine's test hook sees it, whatever the thread.
class WrittenFiles {
public:
    WrittenFiles() {
        excelfile::SetSaveFaultForTesting([this](excelfile::SaveMoment moment, int) {
            if (moment != excelfile::SaveMoment::kWritten) return;
            const std::lock_guard<std::mutex> lock(mutex_);
            ++written_;
            changed_.notify_all();
        });
    }
    ~WrittenFiles() { excelfile::SetSaveFaultForTesting(nullptr); }
    // True once at least count files were written, within a generous time.
    bool WaitFor(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return written_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int written_ = 0;
};

// A report box that waits, before it answers Stop, until the workers have written
// the new files of the rows after it.
class StopOnceWrittenAhead : public testing::ScriptedPrompts {
public:
    StopOnceWrittenAhead(WrittenFiles& written, int count) : written_(written), count_(count) {
        SetApplicationTitle("Tolvarin");
    }
    // The stopped row is refused as no workbook, which is told in the plain box.
    ui::ReportChoice RunRefusalBox(const std::string& text) override {
        testing::ScriptedPrompts::RunRefusalBox(text);
        writtenAhead = written_.WaitFor(count_);
        return {true, false};
    }
    bool writtenAhead = false;

private:
    WrittenFiles& written_;
    int count_;
};

// A refusal box that, before it answers Stop, lets the workers go as far ahead of
// its row as they may, and notes how many workbooks they opened meanwhile.
class StopOnceWorkersRest : public testing::ScriptedPrompts {
public:
    explicit StopOnceWorkersRest(CountingExcel& excel) : excel_(excel) { SetApplicationTitle("Tolvarin"); }
    ui::ReportChoice RunRefusalBox(const std::string& text) override {
        testing::ScriptedPrompts::RunRefusalBox(text);
        // Opened so far, once no worker has opened another for a good while.
        int seen = -1;
        for (int quiet = 0; quiet < 5;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int now = excel_.created.load();
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
        }
        openedAhead = seen - 1;  // the stopped row's own
        return {true, false};
    }
    int openedAhead = -1;

private:
    CountingExcel& excel_;
};

// Workers go up to sixteen rows ahead each while the workbooks in flight are small,
// and only two each once they are large.
TEST(RowPool, HowFarWorkersGoAheadDependsOnTheSizeOfTheWorkbooksInFlight) {
    constexpr unsigned kWorkers = 2;
    constexpr int kRows = 60;
    for (const bool large : {false, true}) {
        Folder folder;
        testing::ScriptedForm f;
        ChooseHello(f);
        CountingExcel excel;
        f.form.Excel = &excel;
        f.form.RunOptions.workers = kWorkers;
        f.list.Add(folder.Add("stop.xls", "not a workbook"));
        for (int row = 2; row <= kRows; ++row) {
            const std::string path = folder.Add("book" + std::to_string(row) + ".xls", "no-vba/empty.xls");
            // A sparse tail makes the file large without taking the disk's room.
            if (large) fs::resize_file(path, 20ull << 20);
            f.list.Add(path);
        }
        StopOnceWorkersRest prompts(excel);
        f.form.Prompts = &prompts;
        RunBatch(f.form, nullptr);
        EXPECT_EQ(prompts.openedAhead, static_cast<int>((large ? 2 : 16) * kWorkers)) << (large ? "large" : "small");
    }
}

TEST(RowPool, AfterStopNoWorkbookBeyondTheStoppedRowChangesThoughWorkersWroteTheirNewFiles) {
    constexpr int kRows = 14;
    constexpr int kStopRow = 3;  // no workbook: its report is answered with Stop
    constexpr unsigned kWorkers = 2;
    Folder folder;
    std::vector<std::string> paths;
    std::vector<std::string> before;
    for (int row = 1; row <= kRows; ++row) {
        paths.push_back(folder.Add("book" + std::to_string(row) + ".xls",
                                   row == kStopRow ? "not a workbook" : "no-vba/empty.xls"));
        before.push_back(Bytes(paths.back()));
    }
    const std::vector<std::string> names = folder.Names();

    CountingExcel excel;
    testing::ScriptedForm f;
    ChooseHello(f);
    f.form.Excel = &excel;
    f.form.RunOptions.workers = kWorkers;
    for (const auto& path : paths) f.list.Add(path);
    WrittenFiles written;
    // The two rows before and the rows the workers may begin while the stopped row waits.
    StopOnceWrittenAhead prompts(written, kStopRow - 1 + 2 * static_cast<int>(kWorkers));
    f.form.Prompts = &prompts;

    BatchOutcome outcome = RunBatch(f.form, nullptr);

    ASSERT_TRUE(prompts.writtenAhead);
    EXPECT_GT(excel.created.load(), kStopRow);  // workbooks after the stopped row were opened and changed
    EXPECT_EQ(outcome.changed, kStopRow - 1);
    EXPECT_EQ(outcome.notChanged, 1);
    EXPECT_EQ(outcome.notReached, kRows - kStopRow);
    for (int row = 1; row <= kRows; ++row) {
        if (row < kStopRow)
            EXPECT_EQ(testing::LastModuleCode(paths[row - 1]), kHello) << row;
        else
            EXPECT_EQ(Bytes(paths[row - 1]), before[row - 1]) << row;
    }
    EXPECT_EQ(folder.Names(), names);  // no new file left beside any workbook
}

struct Told {
    long long row;
    bool changed;
    bool alreadyPresent;
    std::string reason;
    bool operator==(const Told&) const = default;
};

struct Seen {
    std::vector<std::string> boxes;
    std::vector<Told> told;
    std::vector<bool> holdsMacro;
    std::vector<std::string> names;  // the folder's files after the run: copies made, nothing left over
};

// The same list, and the same run options, over fresh copies; the questions are
// answered in order with answers, then No.
Seen RunOver(const std::vector<std::string>& fixtures, unsigned workers, const RunOptions& options,
             const std::deque<int>& answers = {}) {
    Folder folder;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        const std::string& fixture = fixtures[i];
        // A repeated name lists the same file again.
        const std::string name = fixture.rfind("again:", 0) == 0 ? fixture.substr(6) : "row" + std::to_string(i + 1) + "-" + fs::path(fixture).filename().string();
        paths.push_back(fixture.rfind("again:", 0) == 0 ? (folder.Path() / name).string() : folder.Add(name, fixture));
    }
    auto engine = excelfile::MakeExcelFileFactory();
    testing::ScriptedForm f;
    ChooseHello(f);
    f.form.Excel = engine.get();
    f.form.RunOptions = options;
    f.form.RunOptions.workers = workers;
    f.prompts.msgBoxAnswers = answers;
    for (const auto& path : paths) f.list.Add(path);
    // The folder's name differs from run to run.
    const auto inAnyFolder = [&](std::string text) {
        for (std::size_t at; (at = text.find(folder.Path().string())) != std::string::npos;)
            text.replace(at, folder.Path().string().size(), "FOLDER");
        return text;
    };
    Seen seen;
    RunBatch(f.form, [&](const RowOutcome& row) {
        seen.told.push_back({row.row, row.changed, row.alreadyPresent, inAnyFolder(row.reason)});
    });
    for (const std::string& box : f.Seen()) seen.boxes.push_back(inAnyFolder(box));
    for (const auto& path : paths) {
        bool holds = false;
        try {
            holds = testing::LastModuleCode(path) == kHello;
        } catch (...) {
        }
        seen.holdsMacro.push_back(holds);
    }
    seen.names = folder.Names();
    return seen;
}

TEST(RowPool, WorkersShowTheReportsRowsAndClosingMessageOfARunOneRowAfterAnother) {
    const std::vector<std::string> fixtures = {
        "no-vba/empty.xls",
        "bad/password.xls",              // encrypted: refused when opened
        "with-vba-xls/SimpleMacro.xls",
        "again:row1-empty.xls",          // listed twice
        "not a workbook",
        "no-vba/55640.xlsx",             // cannot hold macros
        "with-vba-ooxml/xlwings.xlam",   // locked project: refused in the transfer
        "with-vba-ooxml/SimpleMacro.xlsm",
        "bad/oleloop.xls",
        "no-vba/testEXCEL_template.xlt",
        "no-vba/Test_LotsOfSheets.xlsx",
        "with-vba-xls/SquareMacro.xls",
    };
    RunOptions dryRun;
    dryRun.dryRun = true;
    RunOptions copies;
    copies.macroEnabledCopy = true;
    RunOptions skip;
    skip.skipPresent = true;
    RunOptions offered;
    offered.offerMacroEnabledCopies = true;
    struct Case {
        std::string name;
        RunOptions options;
        std::deque<int> answers;
    };
    for (const auto& [name, options, answers] :
         std::vector<Case>{{"plain", {}, {}},
                           {"dry run", dryRun, {}},
                           {"macro-enabled copies", copies, {}},
                           {"skip present", skip, {}},
                           {"copies offered at the end and taken", offered, {ui::vbYes}}}) {
        const Seen alone = RunOver(fixtures, 1, options, answers);
        const Seen sideBySide = RunOver(fixtures, 3, options, answers);
        EXPECT_EQ(sideBySide.boxes, alone.boxes) << name;
        EXPECT_TRUE(sideBySide.told == alone.told) << name;
        EXPECT_EQ(sideBySide.holdsMacro, alone.holdsMacro) << name;
        EXPECT_EQ(sideBySide.names, alone.names) << name;
        EXPECT_EQ(alone.told.size(), fixtures.size()) << name;
        EXPECT_GE(alone.boxes.size(), 5u) << name;  // a report for every kind of failure, and the closing message
    }
}

// The copies pass works side by side too: each workbook that cannot hold macros
// gets its macro-enabled copy beside it, and every copy holds the macro.
TEST(RowPool, TheCopiesPassMakesEveryCopyWorkingSideBySide) {
    Folder folder;
    const std::vector<std::pair<std::string, std::string>> listed = {{"a.xlsx", "no-vba/55640.xlsx"},
                                                                     {"b.xls", "no-vba/empty.xls"},
                                                                     {"c.xlsx", "no-vba/Test_LotsOfSheets.xlsx"},
                                                                     {"d.xls", "with-vba-xls/SimpleMacro.xls"}};
    testing::ScriptedForm f;
    ChooseHello(f);
    auto engine = excelfile::MakeExcelFileFactory();
    f.form.Excel = engine.get();
    f.form.RunOptions.offerMacroEnabledCopies = true;
    f.form.RunOptions.workers = 3;
    f.prompts.msgBoxAnswers = {ui::vbYes};
    for (const auto& [name, fixture] : listed) f.list.Add(folder.Add(name, fixture));
    RunBatch(f.form, {});
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.xlsm", "a.xlsx", "b.xls", "c.xlsm", "c.xlsx", "d.xls"}));
    for (const char* name : {"a.xlsm", "b.xls", "c.xlsm", "d.xls"})
        EXPECT_EQ(testing::LastModuleCode((folder.Path() / name).string()), kHello) << name;
}

}  // namespace
}  // namespace tolvarin
