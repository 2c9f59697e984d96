// A macro-enabled copy of a 20 MB .xlsx (three long data sheets without code
// names, as most writers other than Excel leave them) beside what copying the file
// and syncing it costs. Target: the copy at most three times `cp`; the ratio is
// printed at the end, with what the save's check that every entry unpacks to its
// CRC costs on its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "EngineBenchSupport.h"
#include "platform/excelfile/EngineTestSupport.h"
#include "platform/excelfile/PackageTestSupport.h"

namespace {

using namespace tolvarin;

constexpr std::size_t kSheetBytes = 30u << 20;  // of XML each; about 7 MB compressed

struct Input {
    std::string folder = bench::MakeScratchFolder();
    std::string book = folder + "/book.xlsx";
    std::string work = folder + "/work.xlsx";
    std::string copy = folder + "/copy.xlsx";
    std::string made = folder + "/work.xlsm";
    Input() {
        std::map<std::string, std::string> sheets;
        for (int i = 1; i <= 3; ++i)
            sheets["xl/worksheets/sheet" + std::to_string(i) + ".xml"] =
                excelfile::testing::GeneratedSheet(kSheetBytes, static_cast<unsigned>(i));
        excelfile::testing::WriteBytes(
            book, excelfile::testing::WithParts(
                      excelfile::testing::ReadBytes(std::string(TOLVARIN_TEST_DATA) + "/fixtures/no-vba/55640.xlsx"),
                      sheets));
    }
    ~Input() { std::filesystem::remove_all(folder); }
};

const Input& TheInput() {
    static Input input;
    return input;
}

struct Timing {
    double seconds = 0;
    int runs = 0;
    double Mean() const { return runs ? seconds / runs : 0; }
};
Timing copyTiming, saveTiming, checkTiming;

template <class Work>
void Timed(Timing& timing, Work work) {
    const auto began = std::chrono::steady_clock::now();
    work();
    timing.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ++timing.runs;
}

// What `cp` and then `sync` cost for the same file: every byte read and written
// once, then flushed to the disk.
void CopyAndSync(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(1 << 20);
    ssize_t got = 0;
    while ((got = ::read(in, buffer.data(), buffer.size())) > 0)
        if (::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) break;
    ::fsync(out);
    ::close(out);
    ::close(in);
}

void CopyFileAndSync(benchmark::State& state) {
    const Input& input = TheInput();
    for (auto _ : state) Timed(copyTiming, [&] { CopyAndSync(input.book, input.copy); });
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(input.book)) / (1 << 20);
}
BENCHMARK(CopyFileAndSync)->Unit(benchmark::kMillisecond)->UseRealTime();

// Open, add a module, save as a macro-enabled copy beside the workbook.
void MacroEnabledCopy(benchmark::State& state) {
    const Input& input = TheInput();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(input.made);
        std::filesystem::copy_file(input.book, input.work, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        Timed(saveTiming, [&] {
            auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
            auto book = excel->Workbooks()->Open(input.work);
            book->VBProject()->VBComponents()->Add(excelfile::vbext_ct_StdModule)->CodeModule()->AddFromString(
                bench::GeneratedModule(1, 4096));
            book->SaveAsMacroEnabledCopy();
            book->Save();
            excel->Quit();
        });
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(input.made)) / (1 << 20);
}
BENCHMARK(MacroEnabledCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of the save that unpacks every entry once, to its CRC, keeping nothing.
void UnpackEveryEntryOnce(benchmark::State& state) {
    const Input& input = TheInput();
    for (auto _ : state) {
        state.PauseTiming();
        excelfile::ooxml::ZipPackage package(excelfile::testing::ReadBytes(input.book), input.book);
        state.ResumeTiming();
        Timed(checkTiming, [&] {
            for (const auto& name : package.EntryNames()) package.CheckUnpacks(name);
        });
    }
}
BENCHMARK(UnpackEveryEntryOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (copyTiming.runs > 0 && saveTiming.runs > 0) {
        std::printf("%.1f MB .xlsx: copy + fsync %.1f ms, macro-enabled copy %.1f ms, ratio %.2f (target: at most 3)\n",
                    static_cast<double>(std::filesystem::file_size(TheInput().book)) / (1 << 20),
                    copyTiming.Mean() * 1000, saveTiming.Mean() * 1000, saveTiming.Mean() / copyTiming.Mean());
        if (checkTiming.runs > 0)
            std::printf("of which unpacking every entry once to its CRC takes about %.1f ms\n", checkTiming.Mean() * 1000);
    }
    return 0;
}
