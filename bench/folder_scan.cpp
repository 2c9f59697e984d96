// "Add All Excel File(s) In Folder" over a large tree: 100,000 files in 5,000
// folders, 20,000 of them matching "*.xls". The list is the window's own Qt list
// and pending window events are processed by Qt, as in the program.
//
// Counters: rows added, how often window events ran, and the longest stretch
// without them while the tree is walked and while the rows are added.
//
// BM_AddAllPastPathLimit: the same over a chain of folders 1,000 to 8,000 levels
// deep (32-byte names, so most of it lies past the path limit), each level with
// four files of which none matches, and one matching file at the bottom. The
// walk by descriptors should take time in proportion to the depth.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "WindowBenchSupport.h"
#include "base/AppContext.h"
#include "filelist/AddAllFilesInFolder.h"
#include "platform/ui/PlainControls.h"
#include "platform/ui/QtControls.h"
#include "scan/TempTree.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTopFolders = 50;
constexpr int kSubFoldersEach = 99;  // 50 + 50 * 99 = 5,000 folders below the root
constexpr int kFilesEach = 20;       // 4 of them .xls
const char* const kExtensions[kFilesEach] = {"xls", "xlsx", "txt", "doc", "csv", "xls", "xlsm", "pdf", "png", "md",
                                             "xls", "xlsb", "ods", "json", "log", "xls", "docx", "xml", "bak", "ini"};

class Tree {
public:
    Tree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvarin-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        for (int top = 0; top < kTopFolders; ++top) {
            const std::string topFolder = root_ + "/top" + std::to_string(top);
            fill(topFolder);
            for (int sub = 0; sub < kSubFoldersEach; ++sub) fill(topFolder + "/sub" + std::to_string(sub));
        }
    }
    ~Tree() { std::filesystem::remove_all(root_); }
    const std::string& Root() const { return root_; }

private:
    static void fill(const std::string& folder) {
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kFilesEach; ++i) std::ofstream(folder + "/file" + std::to_string(i) + "." + kExtensions[i]);
    }
    std::string root_;
};

class Answers : public tolvarin::ui::Prompts {
public:
    int MsgBox(const std::string& text, int, const std::string&) override {
        throw std::runtime_error("unexpected message: " + text);
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return "xls"; }
    void SetApplicationTitle(const std::string&) override {}
    std::string ApplicationTitle() const override { return "Tolvarin"; }
};

class Settings : public tolvarin::settings::SettingsStore {
public:
    std::string Get(const std::string&, const std::string& defaultText) override { return defaultText; }
    void Save(const std::string&, const std::string&) override {}
};

class Dialog : public tolvarin::ui::FolderDialog {
public:
    explicit Dialog(std::string folder) : folder_(std::move(folder)) {}
    std::string Browse(const std::string&, const std::string&) override { return folder_; }

private:
    std::string folder_;
};

void BM_AddAllFilesInFolder(benchmark::State& state) {
    static Tree tree;
    QTreeWidget widget;
    tolvarin::ui::QtListView list(&widget);
    tolvarin::ui::PlainWindowPointer pointer;
    Answers prompts;
    Settings settings;
    Dialog dialog(tree.Root());

    long events = 0;
    Clock::time_point last;
    Clock::duration longestWalkGap{}, addPhase{};
    tolvarin::AppContext form;
    form.ListView1 = &list;
    form.Pointer = &pointer;
    form.Prompts = &prompts;
    form.Settings = &settings;
    form.FolderDialog = &dialog;
    form.DoEvents = [&] {
        const auto now = Clock::now();
        if (events > 0) longestWalkGap = std::max(longestWalkGap, now - last);
        ++events;
        QCoreApplication::processEvents();
        last = Clock::now();
    };

    for (auto _ : state) {
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
        events = 0;
        longestWalkGap = {};
        tolvarin::PushButton6_Click(form);
        addPhase = Clock::now() - last;  // from the last event of the walk to the end
    }
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    state.counters["rows"] = list.Count();
    state.counters["window_events"] = static_cast<double>(events);
    state.counters["longest_walk_gap_ms"] = ms(longestWalkGap);
    state.counters["listing_and_adding_ms"] = ms(addPhase);
    if (list.Count() != 20000) state.SkipWithError("wrong number of rows");
}
BENCHMARK(BM_AddAllFilesInFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// A chain of `levels` folders below the tree's root, made relative to each other.
void MakeChain(tolvarin::testing::TempTree& tree, int levels) {
    const std::string name(32, 'c');
    int folder = ::open(tree.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels; ++level) {
        ::mkdirat(folder, name.c_str(), 0755);
        for (const char* file : {"a.txt", "b.doc", "c.csv", "d.md"})
            ::close(::openat(folder, file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    ::close(::openat(folder, "bottom.xls", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ::close(folder);
}

class Counted : public tolvarin::SkippedEntries {
public:
    long long count = 0;
    void Skipped(const std::string&, const std::string&) override { ++count; }
};

void BM_AddAllPastPathLimit(benchmark::State& state) {
    tolvarin::testing::TempTree tree;
    MakeChain(tree, static_cast<int>(state.range(0)));
    tolvarin::ui::PlainListView list;
    tolvarin::ui::PlainWindowPointer pointer;
    Answers prompts;
    Settings settings;
    Dialog dialog(tree.Path());
    tolvarin::AppContext form;
    form.ListView1 = &list;
    form.Pointer = &pointer;
    form.Prompts = &prompts;
    form.Settings = &settings;
    form.FolderDialog = &dialog;
    Counted skipped;
    for (auto _ : state) {
        skipped.count = 0;
        tolvarin::PushButton6_Click(form, skipped);
    }
    state.counters["skipped"] = static_cast<double>(skipped.count);
    if (skipped.count != 1) state.SkipWithError("the file at the bottom was not found");
}
BENCHMARK(BM_AddAllPastPathLimit)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return tolvarin::bench::RunWindowBenchmarks(argc, argv); }
