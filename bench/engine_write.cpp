// Adding a module to a 5 MB .xls and saving it, next to what copying the file and
// syncing it costs, in one run. Target: the save at most twice the copy; the ratio
// is printed at the end.
//
// Run with --memory for the peak resident memory, above the program's idle size,
// of adding a three-line module and saving (here, and with tolvarin-cli add-module)
// and of tolvarin-cli modules, for three workbooks: the 5 MB .xls (--memory MB gives
// its embedded object that many megabytes), a .xls of six modules of 14 MB each,
// and a .xls of under a megabyte whose one module unpacks to 64 MiB; then of adding
// and saving in an .xlsm with a long sheet. Target for each: at most 2 x the file +
// 2 x its modules' text + 64 MB. The CLI is taken from TOLVARIN_CLI, or from the
// build folder above this program.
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
#include <string>
#include <vector>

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
// object's data (incompressible, as pictures and embedded files are): 5 MB in all,
// with a project of one module. `work` is where the project is made.
void MakeObjectWorkbook(const std::string& base, const std::string& work, std::size_t objectBytes) {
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
    std::filesystem::copy_file(base, work, std::filesystem::copy_options::overwrite_existing);
    bench::AddGeneratedModules(work, 1, 2048);
    std::filesystem::copy_file(work, base, std::filesystem::copy_options::overwrite_existing);
}

struct Input {
    std::string folder = bench::MakeScratchFolder();
    std::string base = folder + "/base.xls";
    std::string work = folder + "/work.xls";
    std::string copy = folder + "/copy.xls";
    Input() { MakeObjectWorkbook(base, work, 4500 * 1024); }
    ~Input() { std::filesystem::remove_all(folder); }
};

const Input& TheInput() {
    static Input input;
    return input;
}

// The module each memory case adds.
const std::string kAddedModule = "Sub Added()\r\n    MsgBox \"added\"\r\nEnd Sub";

void AddModuleAndSave(const std::string& path, const std::string& text = bench::GeneratedModule(1, 4096)) {
    auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
    auto book = excel->Workbooks()->Open(path);
    book->VBProject()->VBComponents()->Add(excelfile::vbext_ct_StdModule)->CodeModule()->AddFromString(text);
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

// Peak resident memory of a fresh run of a program, in bytes.
double ChildPeak(const std::vector<std::string>& arguments) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::cerr << "failed: " << arguments[0] << " " << arguments[1] << "\n";
    return static_cast<double>(usage.ru_maxrss) * 1024;
}

constexpr double kMegabyte = 1 << 20;
constexpr double kAllowanceBytes = 64 * kMegabyte;

struct MemoryCase {
    std::string name;
    std::string path;
    double textBytes = 0;  // all its modules' text, decompressed
};

// A .xls of empty.xls with standard modules of the given texts, saved by the engine.
std::string WorkbookWithModules(const std::string& folder, const std::string& name, const std::vector<std::string>& texts) {
    const std::string path = folder + "/" + name;
    std::filesystem::copy_file(std::string(TOLVARIN_TEST_DATA) + "/fixtures/no-vba/empty.xls", path);
    auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
    auto book = excel->Workbooks()->Open(path);
    for (const std::string& text : texts)
        book->VBProject()->VBComponents()->Add(excelfile::vbext_ct_StdModule)->CodeModule()->AddFromString(text);
    book->Save();
    excel->Quit();
    return path;
}

// A .xls of under a megabyte whose one module unpacks to `textBytes` of a short
// line over and over, as a file made to unpack to far more than its size would:
// the module's compressed source is made here chunk by chunk, each the line's
// characters from where the chunk starts in it, then one copy token for the rest
// of the chunk (MS-OVBA 2.4.1).
std::string UnpackingWorkbook(const std::string& folder, std::size_t textBytes) {
    const std::string line = "x = 1\r\n";
    constexpr std::size_t kChunk = 4096;
    const std::string path = WorkbookWithModules(folder, "unpacking.xls", {"x = 1"});
    excelfile::cfb::Entry root = excelfile::cfb::ReadCompoundFile(ReadFile(path), path);
    excelfile::cfb::Entry* module = root.Find("_VBA_PROJECT_CUR")->Find("VBA")->Find("Module1");
    std::vector<std::uint8_t> container{0x01};  // the container's signature
    for (std::size_t at = 0; at < textBytes; at += kChunk) {
        const std::size_t body = 1 + line.size() + 2;  // flags, literals, one copy token
        const std::uint16_t header = static_cast<std::uint16_t>(0x8000 | 0x3000 | (2 + body - 3));
        container.insert(container.end(), {static_cast<std::uint8_t>(header), static_cast<std::uint8_t>(header >> 8)});
        container.push_back(static_cast<std::uint8_t>(1u << line.size()));  // the token after the literals copies
        for (std::size_t k = 0; k < line.size(); ++k) container.push_back(static_cast<std::uint8_t>(line[(at + k) % line.size()]));
        // Seven bytes into a chunk a copy token has 4 bits of offset and 12 of length.
        const std::uint16_t token = static_cast<std::uint16_t>((line.size() - 1) << 12 | (kChunk - line.size() - 3));
        container.insert(container.end(), {static_cast<std::uint8_t>(token), static_cast<std::uint8_t>(token >> 8)});
    }
    module->data = std::move(container);
    WriteFile(path, excelfile::cfb::WriteCompoundFile(root));
    return path;
}

int MeasureMemory(std::size_t objectBytes) {
    const char* given = std::getenv("TOLVARIN_CLI");
    const std::string cli =
        given ? given : (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tolvarin-cli").string();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string folder = bench::MakeScratchFolder();
    const std::string source = folder + "/three-lines.bas";
    std::vector<MemoryCase> cases{{"5 MB .xls", folder + "/base.xls", 0},
                                  {"six 14 MB modules", folder + "/large-modules.xls", 0},
                                  {"one module of 64 MiB", folder + "/unpacking.xls", 64 * kMegabyte}};
    // Made by a child of its own: a program started from here begins with as much
    // memory as this one holds, so this one must stay small.
    const pid_t maker = ::fork();
    if (maker == 0) {
        MakeObjectWorkbook(cases[0].path, folder + "/work.xls", objectBytes);
        std::vector<std::string> large;
        for (int i = 0; i < 6; ++i) large.push_back(bench::GeneratedModule(i, 14 << 20));
        WorkbookWithModules(folder, "large-modules.xls", large);
        std::size_t text = 0;
        for (const std::string& module : large) text += module.size();
        std::ofstream(folder + "/large-modules.text-bytes") << text;
        UnpackingWorkbook(folder, 64 << 20);
        std::ofstream(source, std::ios::binary) << "Sub Added()\r\n    MsgBox \"added\"\r\nEnd Sub\r\n";
        ::_exit(0);
    }
    int made = 0;
    ::waitpid(maker, &made, 0);
    if (!WIFEXITED(made) || WEXITSTATUS(made) != 0) {
        std::cerr << "the workbooks could not be made\n";
        return 1;
    }
    std::ifstream(folder + "/large-modules.text-bytes") >> cases[1].textBytes;

    const double engineIdle = ChildPeak({self, "--idle", cases[0].path});
    const double cliIdle = ChildPeak({cli, "--version"});
    std::printf("%-22s %8s %8s  %-26s %10s %10s %s\n", "workbook", "file MB", "text MB", "what", "above idle", "bound MB",
                "");
    for (const MemoryCase& c : cases) {
        const double file = static_cast<double>(std::filesystem::file_size(c.path));
        const double bound = 2 * file + 2 * c.textBytes + kAllowanceBytes;
        const std::string work = folder + "/work.xls";
        const auto fresh = [&] { std::filesystem::copy_file(c.path, work, std::filesystem::copy_options::overwrite_existing); };
        struct Measure {
            const char* what;
            double idle, peak;
        };
        std::vector<Measure> measures;
        fresh();
        measures.push_back({"engine: add and save", engineIdle, ChildPeak({self, "--add-once", work})});
        fresh();
        measures.push_back({"tolvarin-cli add-module", cliIdle, ChildPeak({cli, "add-module", "--source", source, work})});
        measures.push_back({"tolvarin-cli modules", cliIdle, ChildPeak({cli, "modules", c.path})});
        for (const Measure& m : measures)
            std::printf("%-22s %8.1f %8.1f  %-26s %10.1f %10.1f %s\n", c.name.c_str(), file / kMegabyte,
                        c.textBytes / kMegabyte, m.what, (m.peak - m.idle) / kMegabyte, bound / kMegabyte,
                        m.peak - m.idle <= bound ? "within" : "OVER THE BOUND");
    }
    std::printf("idle: this program %.1f MB, tolvarin-cli %.1f MB\n", engineIdle / kMegabyte, cliIdle / kMegabyte);
    std::filesystem::remove_all(folder);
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
    double moduleText = static_cast<double>(kAddedModule.size());
    {
        auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
        auto components = excel->Workbooks()->Open(path)->VBProject()->VBComponents();
        for (long i = 1; i <= components->Count(); ++i) {
            auto code = components->Item(i)->CodeModule();
            if (code->CountOfLines() > 0) moduleText += static_cast<double>(code->Lines(1, code->CountOfLines()).size());
        }
        excel->Quit();
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const double idle = ChildPeak({self, "--idle", path});
    const double peak = ChildPeak({self, "--add-once", path});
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
        AddModuleAndSave(argv[2], kAddedModule);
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
