// "Start Tolvarin" over 1,000 small workbooks in the real main window with the
// real engine: how long the window goes without handling its events while the run
// works. The target is 100 ms at most between turns of the event loop.
//
// Counters: rows run, turns of the event loop, the longest gap between turns less
// the time the thread only waited for a processor (a busy machine holds the
// thread up, not the run), and the same gap on the clock.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "WindowBenchSupport.h"
#include "app/Form1.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "support/ScriptedForm.h"
#include "support/ScriptedPrompts.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 1000;

class Settings : public tolvarin::settings::SettingsStore {
public:
    std::string Get(const std::string& key, const std::string& defaultText) override {
        return key == "Snapshot" ? "recorded" : defaultText;  // not a first start: no sample question
    }
    void Save(const std::string&, const std::string&) override {}
};

std::string Fixture(const std::string& name) { return std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + name; }

class WorkFolder {
public:
    WorkFolder() {
        std::string pattern = (fs::temp_directory_path() / "tolvarin-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
    }
    ~WorkFolder() { fs::remove_all(root_); }
    const fs::path& Root() const { return root_; }

private:
    fs::path root_;
};

// How long this thread has waited for a processor; zero where the kernel does not say.
std::chrono::nanoseconds WaitedForProcessor() {
    std::ifstream schedstat("/proc/thread-self/schedstat");
    long long running = 0, waiting = 0;
    schedstat >> running >> waiting;
    return std::chrono::nanoseconds(schedstat ? waiting : 0);
}

void BM_StartTolvarinOverAThousandRows(benchmark::State& state) {
    tolvarin::testing::ScriptedPrompts prompts;
    prompts.SetApplicationTitle("Tolvarin");
    Settings settings;
    tolvarin::testing::ScriptedShell shell;
    tolvarin::testing::ScriptedFileDialog dialog;
    tolvarin::Form1Services services;
    services.prompts = &prompts;
    services.settings = &settings;
    services.excel = tolvarin::excelfile::MakeExcelFileFactory();
    services.shell = &shell;
    services.random = [] { return 0.5; };
    services.endProgram = [] {};
    services.programFolder = TOLVARIN_BINARY_DIR;
    services.fileDialog = &dialog;
    tolvarin::Form1 window(services);
    window.Form_Load();
    window.show();
    QApplication::processEvents();
    dialog.answers = {Fixture("with-vba-xls/SquareMacro.xls")};
    window.PushButton1->click();
    if (window.Combo1->count() == 0) return state.SkipWithError("the macro list is empty");

    long turns = 0;
    Clock::time_point last{};
    std::chrono::nanoseconds lastWaited{};
    Clock::duration longest{}, longestOnTheClock{};
    window.Context().DoEvents = [&] {
        const auto now = Clock::now();
        const auto waited = WaitedForProcessor();
        if (turns > 0) {
            longest = std::max(longest, (now - last) - (waited - lastWaited));
            longestOnTheClock = std::max(longestOnTheClock, now - last);
        }
        ++turns;
        QApplication::processEvents();
        last = Clock::now();
        lastWaited = WaitedForProcessor();
    };

    for (auto _ : state) {
        state.PauseTiming();
        WorkFolder work;
        window.List().Clear();
        for (int i = 0; i < kRows; ++i) {
            const fs::path copy = work.Root() / ("book" + std::to_string(i) + ".xls");
            fs::copy_file(Fixture("no-vba/empty.xls"), copy);
            window.List().Add(copy.string());
        }
        prompts.shown.clear();
        turns = 0;
        longest = longestOnTheClock = {};
        state.ResumeTiming();
        window.PushButton7->click();
        state.PauseTiming();
        const std::string done = "Done.\r\n\r\n" + std::to_string(kRows) + " workbook(s) changed, 0 not changed.";
        if (prompts.shown.size() != 1 || prompts.shown.back().text != done)
            state.SkipWithError("the run did not end with every workbook changed");
        state.ResumeTiming();
    }
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    state.counters["rows"] = kRows;
    state.counters["event_loop_turns"] = static_cast<double>(turns);
    state.counters["longest_gap_ms"] = ms(longest);
    state.counters["longest_gap_on_clock_ms"] = ms(longestOnTheClock);
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_StartTolvarinOverAThousandRows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return tolvarin::bench::RunWindowBenchmarks(argc, argv); }
