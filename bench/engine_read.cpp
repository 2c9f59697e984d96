// Reading the VBA project of a macro workbook of about 1 MB with 50 standard modules:
// open, list every component and fetch every module's code. Target: under 50 ms.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "EngineBenchSupport.h"

namespace {

using namespace tolvarin;

struct Input {
    std::string folder = bench::MakeScratchFolder();
    std::string path = folder + "/fifty-modules.xls";
    Input() {
        // A real workbook of 780 KB with fourteen sheets gets a project of 50 modules.
        std::filesystem::copy_file(std::string(TOLVARIN_TEST_DATA) + "/fixtures/no-vba/Test_LotsOfSheets.xls", path);
        bench::AddGeneratedModules(path, 50, 16 * 1024);
    }
    ~Input() { std::filesystem::remove_all(folder); }
};

const Input& TheInput() {
    static Input input;
    return input;
}

void ReadProject(benchmark::State& state) {
    const Input& input = TheInput();
    long modules = 0;
    for (auto _ : state) {
        auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
        auto components = excel->Workbooks()->Open(input.path)->VBProject()->VBComponents();
        modules = 0;
        for (long i = 1; i <= components->Count(); ++i) {
            auto component = components->Item(i);
            auto code = component->CodeModule();
            const long lines = code->CountOfLines();
            if (lines > 0) benchmark::DoNotOptimize(code->Lines(1, lines));
            if (component->Type() == excelfile::vbext_ct_StdModule) ++modules;
        }
        excel->Quit();
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(input.path)) / (1 << 20);
    state.counters["standard_modules"] = static_cast<double>(modules);
}
BENCHMARK(ReadProject)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
