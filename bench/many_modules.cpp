// tolvarin-cli modules, apply --skip-present, export and add-module over a workbook
// whose project holds many small modules, built here with the engine (.xls and
// .xlsm). Every command should grow in step with the number of modules: at 40,000
// modules each should take under 2 seconds. The figures are printed at the end,
// wall time and the command's own processor time (on a busy machine the wall time
// mostly measures the others).
//
// The CLI is taken from TOLVARIN_CLI, or from the build folder above this program.
// --modules N,N,... chooses the sizes (10000,40000 unless given).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "EngineBenchSupport.h"

namespace fs = std::filesystem;

namespace {

using namespace tolvarin;

constexpr double kTargetSeconds = 2.0;

const char* const kMacro = "Sub Hello()\r\n    MsgBox \"Hello from the benchmark\"\r\nEnd Sub";

struct Format {
    const char* extension;
    const char* fixture;  // a workbook of that format, under the test data
};
const Format kFormats[] = {{"xls", "fixtures/no-vba/empty.xls"}, {"xlsm", "fixtures/with-vba-ooxml/SimpleMacro.xlsm"}};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Processor time of every finished child so far, user and system.
double ChildrenProcessorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Figures {
    double wall = 0, processor = 0;
    int runs = 0;
};

struct Setup {
    std::string folder = bench::MakeScratchFolder();
    std::string cli;
    std::string macroBook = folder + "/macro.xls";
    std::string source = folder + "/hello.bas";
    std::map<std::string, std::string> workbooks;  // by format and size
    // By command, then by format and size.
    std::map<std::string, std::map<std::string, Figures>> figures;

    Setup() {
        const char* given = std::getenv("TOLVARIN_CLI");
        cli = given ? given : (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tolvarin-cli").string();
        fs::copy_file(std::string(TOLVARIN_TEST_DATA) + "/fixtures/no-vba/empty.xls", macroBook);
        auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
        auto book = excel->Workbooks()->Open(macroBook);
        book->VBProject()->VBComponents()->Add(excelfile::vbext_ct_StdModule)->CodeModule()->AddFromString(kMacro);
        book->Save();
        excel->Quit();
        std::ofstream(source, std::ios::binary) << kMacro << "\r\n";
    }
    ~Setup() { fs::remove_all(folder); }

    // `count` modules of one small procedure each, the last of them the macro
    // itself, so that --skip-present looks at every module before it finds it.
    const std::string& Workbook(const Format& format, int count) {
        const std::string key = Key(format, count);
        auto found = workbooks.find(key);
        if (found != workbooks.end()) return found->second;
        const std::string path = folder + "/modules-" + key + "." + format.extension;
        fs::copy_file(std::string(TOLVARIN_TEST_DATA) + "/" + format.fixture, path);
        auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
        auto book = excel->Workbooks()->Open(path);
        auto components = book->VBProject()->VBComponents();
        for (int i = 1; i < count; ++i) {
            const std::string n = std::to_string(i);
            components->Add(excelfile::vbext_ct_StdModule)
                ->CodeModule()
                ->AddFromString("Sub Step" + n + "()\r\n    Cells(" + n + ", 1).Value = " + n + "\r\nEnd Sub");
        }
        components->Add(excelfile::vbext_ct_StdModule)->CodeModule()->AddFromString(kMacro);
        book->Save();
        excel->Quit();
        return workbooks[key] = path;
    }

    static std::string Key(const Format& format, int count) {
        return std::string(format.extension) + " " + std::to_string(count);
    }
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

// Runs the command and counts its time; a command that fails makes the benchmark an error.
bool Run(benchmark::State& state, Figures& figures, const std::string& command) {
    const double processorBefore = ChildrenProcessorSeconds();
    const auto began = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (status != 0) {
        state.SkipWithError(("failed: " + command).c_str());
        return false;
    }
    state.SetIterationTime(wall);
    figures.wall += wall;
    figures.processor += ChildrenProcessorSeconds() - processorBefore;
    ++figures.runs;
    return true;
}

// What each command does to a workbook of state.range(0) modules in format state.range(1).
void Command(benchmark::State& state, const std::string& name) {
    Setup& s = Shared();
    if (!fs::exists(s.cli)) {
        state.SkipWithError(("no tolvarin-cli at " + s.cli).c_str());
        return;
    }
    const Format& format = kFormats[state.range(1)];
    const int count = static_cast<int>(state.range(0));
    const std::string& workbook = s.Workbook(format, count);
    Figures& figures = s.figures[name][Setup::Key(format, count)];
    const std::string work = s.folder + "/work." + format.extension;
    const std::string exported = s.folder + "/exported";
    for (auto _ : state) {
        std::string command;
        if (name == "modules") {
            command = Quoted(s.cli) + " modules " + Quoted(workbook) + " > /dev/null";
        } else if (name == "apply --skip-present") {
            command = Quoted(s.cli) + " apply " + Quoted(s.macroBook) + " Hello " + Quoted(workbook) +
                      " --skip-present --yes --quiet > /dev/null";
        } else if (name == "export") {
            fs::remove_all(exported);
            command = Quoted(s.cli) + " export " + Quoted(workbook) + " " + Quoted(exported) + " > /dev/null";
        } else {
            fs::copy_file(workbook, work, fs::copy_options::overwrite_existing);
            command = Quoted(s.cli) + " add-module --source " + Quoted(s.source) + " " + Quoted(work) + " > /dev/null";
        }
        if (!Run(state, figures, command)) return;
    }
    state.counters["modules"] = count;
    state.counters["file_KB"] = static_cast<double>(fs::file_size(workbook)) / 1024;
}

void Modules(benchmark::State& state) { Command(state, "modules"); }
void ApplySkipPresent(benchmark::State& state) { Command(state, "apply --skip-present"); }
void Export(benchmark::State& state) { Command(state, "export"); }
void AddModule(benchmark::State& state) { Command(state, "add-module"); }

std::vector<int> Sizes(int& argc, char** argv) {
    std::vector<int> sizes{10000, 40000};
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--modules") != 0) continue;
        sizes.clear();
        std::stringstream list(argv[i + 1]);
        for (std::string size; std::getline(list, size, ',');) sizes.push_back(std::stoi(size));
        for (int j = i; j + 2 < argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        break;
    }
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<int> sizes = Sizes(argc, argv);
    for (auto* benchmark : {benchmark::RegisterBenchmark("Modules", Modules),
                            benchmark::RegisterBenchmark("ApplySkipPresent", ApplySkipPresent),
                            benchmark::RegisterBenchmark("Export", Export),
                            benchmark::RegisterBenchmark("AddModule", AddModule)}) {
        for (long format = 0; format < 2; ++format)
            for (int size : sizes) benchmark->Args({size, format});
        benchmark->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-22s %-12s %10s %12s\n", "command", "workbook", "wall (s)", "processor (s)");
    for (const auto& [command, byInput] : Shared().figures)
        for (const auto& [input, f] : byInput)
            if (f.runs > 0)
                std::printf("%-22s %-12s %10.2f %12.2f%s\n", command.c_str(), input.c_str(), f.wall / f.runs,
                            f.processor / f.runs, f.wall / f.runs > kTargetSeconds ? "  over the target" : "");
    std::printf("target: under %.0f s at 40,000 modules\n", kTargetSeconds);
    return 0;
}
