// Adding a module to a 5 MB .xls and saving it, next to what copying the file and
// syncing it costs, in one run. Target: the save at most twice the copy; the ratio
// is printed at the end.
// Run with --memory to see the extra resident memory of one add-and-save, of this
// .xls and of an .xlsm with a long sheet, and with --memory MB for an .xls whose
// embedded object has that many megabytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>

#include "EngineBenchSupport.h"
#include "platform/excelfile/PackageTestSupport.h"
#include "platform/excelfile/cfb/CompoundFile.h"

namespace {

using namespace tolvarin;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A real 780 KB workbook whose compound file also carries 4.3 MB of an embedded
// object's data (incompressible, as pictures and embedded files are): 5 MB in all.
struct Input {
    std::string folder = bench::MakeScratchFolder();
    std::string base = folder + "/base.xls";
    std::string work = folder + "/work.xls";
    std::string copy = folder + "/copy.xls";
    explicit Input(std::size_t objectBytes = 4500 * 1024) {
        const std::string fixture = std::string(TOLVARIN_TEST_DATA) + "/fixtures/no-vba/Test_LotsOfSheets.xls";
        auto root = excelfile::cfb::ReadCompoundFile(ReadFile(fixture), fixture);
        excelfile::cfb::Entry object;
        object.name = "MBD0001A2B3";
        object.isStorage = true;
        excelfile::cfb::Entry contents;
        contents.name = "CONTENTS";
        contents.data.resize(objectBytes);
        std::mt19937 random(7);
        for (auto& byte : contents.data) byte = static_cast<std::uint8_t>(random());
        object.children.push_back(std::move(contents));
        root.children.push_back(std::move(object));
        WriteFile(base, excelfile::cfb::WriteCompoundFile(root));
        // The workbook gets its project once, outside the timing; each run then adds one module.
        std::filesystem::copy_file(base, work);
        bench::AddGeneratedModules(work, 1, 2048);
        std::filesystem::copy_file(work, base, std::filesystem::copy_options::overwrite_existing);
    }
    ~Input() { std::filesystem::remove_all(folder); }
};

const Input& TheInput() {
    static Input input;
    return input;
}

void AddModuleAndSave(const std::string& path) {
    auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
    auto book = excel->Workbooks()->Open(path);
    book->VBProject()->VBComponents()->Add(excelfile::vbext_ct_StdModule)->CodeModule()->AddFromString(
        bench::GeneratedModule(1, 4096));
    book->Save();
    excel->Quit();
}

// What `cp` and then `sync` cost for the same file.
void CopyAndSync(const std::string& from, const std::string& to) {
    auto bytes = ReadFile(from);
    const int descriptor = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    ::fsync(descriptor);
    ::close(descriptor);
}

// Seconds and runs of each side, for the ratio printed at the end.
struct Timing {
    double seconds = 0;
    int runs = 0;
    double Mean() const { return runs ? seconds / runs : 0; }
};
Timing copyTiming, saveTiming;

template <class Work>
void Timed(Timing& timing, Work work) {
    const auto began = std::chrono::steady_clock::now();
    work();
    timing.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ++timing.runs;
}

void CopyFileAndSync(benchmark::State& state) {
    const Input& input = TheInput();
    for (auto _ : state) Timed(copyTiming, [&] { CopyAndSync(input.base, input.copy); });
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(input.base)) / (1 << 20);
}
BENCHMARK(CopyFileAndSync)->Unit(benchmark::kMillisecond);

void AddModuleToXlsAndSave(benchmark::State& state) {
    const Input& input = TheInput();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(input.base, input.work, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        Timed(saveTiming, [&] { AddModuleAndSave(input.work); });
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(input.work)) / (1 << 20);
}
BENCHMARK(AddModuleToXlsAndSave)->Unit(benchmark::kMillisecond);

// Peak resident memory of a fresh run of this program doing one thing, in bytes.
double ChildPeak(const char* what, const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/proc/self/exe", "engine_write", what, path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024;
}

int MeasureMemory(std::size_t objectBytes) {
    const Input input(objectBytes);
    std::filesystem::copy_file(input.base, input.work, std::filesystem::copy_options::overwrite_existing);
    const double idle = ChildPeak("--idle", input.work);
    const double peak = ChildPeak("--add-once", input.work);
    const double size = static_cast<double>(std::filesystem::file_size(input.base));
    std::cout << "file " << size / (1 << 20) << " MB; program alone " << idle / (1 << 20) << " MB; add and save "
              << peak / (1 << 20) << " MB; the difference is " << (peak - idle) / size << " x the file\n";
    return 0;
}

// An .xlsm whose sheet holds 180 MB of XML, as a long data sheet does. The save
// copies the sheet as it is stored and unpacks it once, keeping nothing. Target:
// at most twice the file, twice the module text and 64 MB above the program alone.
int MeasurePackageMemory() {
    const std::string folder = bench::MakeScratchFolder();
    const std::string path = folder + "/book.xlsm";
    const std::string fixture = std::string(TOLVARIN_TEST_DATA) + "/fixtures/with-vba-ooxml/SimpleMacro.xlsm";
    WriteFile(path, excelfile::testing::WithParts(ReadFile(fixture), {{"xl/worksheets/sheet1.xml",
                                                                       excelfile::testing::GeneratedSheet(180u << 20)}}));
    double moduleText = 4096;  // the module added
    {
        auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
        auto components = excel->Workbooks()->Open(path)->VBProject()->VBComponents();
        for (long i = 1; i <= components->Count(); ++i) {
            auto code = components->Item(i)->CodeModule();
            if (code->CountOfLines() > 0) moduleText += static_cast<double>(code->Lines(1, code->CountOfLines()).size());
        }
        excel->Quit();
    }
    const double idle = ChildPeak("--idle", path);
    const double peak = ChildPeak("--add-once", path);
    const double size = static_cast<double>(std::filesystem::file_size(path));
    const double target = 2 * size + 2 * moduleText + (64 << 20);
    std::cout << ".xlsm of " << size / (1 << 20) << " MB with 180 MB of sheet XML: add and save takes "
              << (peak - idle) / (1 << 20) << " MB above the program alone (target: at most " << target / (1 << 20)
              << " MB)\n";
    std::filesystem::remove_all(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--idle") == 0) return 0;
    if (argc == 3 && std::strcmp(argv[1], "--add-once") == 0) {
        AddModuleAndSave(argv[2]);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--memory") != 0) continue;
        if (i + 1 < argc) return MeasureMemory(static_cast<std::size_t>(std::atof(argv[i + 1]) * (1 << 20)));
        MeasureMemory(4500 * 1024);
        return MeasurePackageMemory();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (copyTiming.runs > 0 && saveTiming.runs > 0)
        std::printf("5 MB .xls: copy + fsync %.1f ms, add a module and save %.1f ms, ratio %.2f (target: at most 2)\n",
                    copyTiming.Mean() * 1000, saveTiming.Mean() * 1000, saveTiming.Mean() / copyTiming.Mean());
    return 0;
}
