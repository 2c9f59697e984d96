// tolvarin-cli apply over 1,000 small workbooks, beside what copying the same files
// and syncing them costs (cp, then sync). Each run starts from fresh copies that are
// already on disk, so neither side pays for the other's writes.
//
// The CLI is taken from TOLVARIN_CLI, or from the build folder above this program.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kWorkbooks = 1000;

struct Setup {
    fs::path root;
    fs::path source;  // the pristine copies
    std::string cli;
    std::string macroBook;
    double copySeconds = 0, applySeconds = 0;
    double applyProcessorSeconds = 0;  // the CLI's own, user and system
    int copyRuns = 0, applyRuns = 0;
};

Setup& Shared() {
    static Setup setup = [] {
        Setup s;
        s.root = fs::temp_directory_path() / ("tolvarin-apply-many-" + std::to_string(::getpid()));
        s.source = s.root / "source";
        fs::create_directories(s.source);
        const fs::path workbook = fs::path(TOLVARIN_TEST_DATA) / "fixtures/no-vba/empty.xls";
        for (int i = 1; i <= kWorkbooks; ++i) fs::copy_file(workbook, s.source / ("book" + std::to_string(i) + ".xls"));
        s.macroBook = (fs::path(TOLVARIN_TEST_DATA) / "fixtures/with-vba-xls/SquareMacro.xls").string();
        const char* given = std::getenv("TOLVARIN_CLI");
        s.cli = given ? given : (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tolvarin-cli").string();
        return s;
    }();
    return setup;
}

// Processor time of every finished child so far; the shell that runs a command is
// a child too, and costs next to nothing beside the command.
double ChildrenProcessorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void FreshCopies(const fs::path& target) {
    fs::remove_all(target);
    Shell("cp -r " + Quoted(Shared().source) + " " + Quoted(target) + " && sync");
}

void BM_CopyThenSync(benchmark::State& state) {
    Setup& s = Shared();
    const fs::path target = s.root / "copied";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        Shell("sync");
        state.ResumeTiming();
        auto began = std::chrono::steady_clock::now();
        Shell("cp -r " + Quoted(s.source) + " " + Quoted(target) + " && sync");
        s.copySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ++s.copyRuns;
    }
    state.counters["workbooks"] = kWorkbooks;
}

void BM_TolvarinCliApply(benchmark::State& state) {
    Setup& s = Shared();
    if (!fs::exists(s.cli)) {
        state.SkipWithError(("no tolvarin-cli at " + s.cli).c_str());
        return;
    }
    const fs::path target = s.root / "applied";
    for (auto _ : state) {
        state.PauseTiming();
        FreshCopies(target);
        state.ResumeTiming();
        const double processorBefore = ChildrenProcessorSeconds();
        auto began = std::chrono::steady_clock::now();
        // Exit status 1 would mean a workbook was not changed: that run does not count.
        Shell(Quoted(s.cli) + " apply " + Quoted(s.macroBook) + " SQR --yes --folder " + Quoted(target) +
              " > /dev/null 2>&1");
        s.applySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        s.applyProcessorSeconds += ChildrenProcessorSeconds() - processorBefore;
        ++s.applyRuns;
    }
    state.counters["workbooks"] = kWorkbooks;
}

BENCHMARK(BM_CopyThenSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TolvarinCliApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Setup& s = Shared();
    if (s.copyRuns > 0 && s.applyRuns > 0) {
        const double copy = s.copySeconds / s.copyRuns, apply = s.applySeconds / s.applyRuns;
        std::printf("%d workbooks: cp + sync %.3f s, tolvarin-cli apply %.3f s, ratio %.1f (target: at most 3)\n",
                    kWorkbooks, copy, apply, apply / copy);
        // On a busy machine the wall time mostly measures the others; this does not.
        std::printf("tolvarin-cli's own processor time: %.3f s, %.2f ms per workbook\n",
                    s.applyProcessorSeconds / s.applyRuns, s.applyProcessorSeconds / s.applyRuns / kWorkbooks * 1000);
    }
    fs::remove_all(s.root);
    return 0;
}
