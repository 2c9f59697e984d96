// The macro catalogue of a macro workbook whose one standard module holds many
// procedures, beside reading the same file's modules (what tolvarin-cli modules
// does). Both should grow in step with the number of procedures: at 40,000
// procedures the catalogue should take well under a second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>

#include "EngineBenchSupport.h"
#include "excel/MacroCatalogue.h"
#include "platform/ui/PlainControls.h"

namespace {

using namespace tolvarin;

// A module of `count` procedures as people write them: most of a few lines with a
// comment above, every fourth on one line.
std::string ManyProcedures(int count) {
    std::string code = "Option Explicit\r\n\r\n";
    for (int p = 1; p <= count; ++p) {
        const std::string n = std::to_string(p);
        if (p % 4 == 0) {
            code += "Sub Quick" + n + "(): Range(\"A" + n + "\").Value = " + n + ": End Sub\r\n";
        } else {
            code += "' Step " + n + "\r\nSub Step" + n + "()\r\n    Cells(" + n + ", 1).Value = " + n + "\r\nEnd Sub\r\n";
        }
    }
    return code;
}

class SilentPrompts : public ui::Prompts {
public:
    int reports = 0;
    int MsgBox(const std::string&, int, const std::string&) override { return ++reports, ui::vbNo; }
    std::string InputBox(const std::string&, const std::string&, const std::string& defaultText) override {
        return defaultText;
    }
    void SetApplicationTitle(const std::string&) override {}
    std::string ApplicationTitle() const override { return "Tolvarin"; }
};

struct Input {
    std::string folder = bench::MakeScratchFolder();
    std::map<int, std::string> paths;  // by number of procedures
    const std::string& For(int procedures) {
        auto found = paths.find(procedures);
        if (found != paths.end()) return found->second;
        const std::string path = folder + "/procedures-" + std::to_string(procedures) + ".xls";
        std::filesystem::copy_file(std::string(TOLVARIN_TEST_DATA) + "/fixtures/no-vba/empty.xls", path);
        auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
        auto book = excel->Workbooks()->Open(path);
        book->VBProject()->VBComponents()->Add(excelfile::vbext_ct_StdModule)->CodeModule()->AddFromString(
            ManyProcedures(procedures));
        book->Save();
        excel->Quit();
        return paths[procedures] = path;
    }
    ~Input() { std::filesystem::remove_all(folder); }
};

Input& TheInput() {
    static Input input;
    return input;
}

void Catalogue(benchmark::State& state) {
    const int procedures = static_cast<int>(state.range(0));
    const std::string& path = TheInput().For(procedures);
    auto engine = excelfile::MakeExcelFileFactory();
    ui::PlainComboBox combo;
    ui::PlainTextBox text;
    SilentPrompts prompts;
    AppContext form;
    form.Combo1 = &combo;
    form.Text1 = &text;
    form.Prompts = &prompts;
    form.Excel = engine.get();
    text.SetText(path);
    for (auto _ : state) LoadMacroToCombo(form);
    if (combo.ListCount() != procedures || prompts.reports != 0)
        state.SkipWithError("the catalogue did not list every procedure");
    state.counters["procedures"] = procedures;
    state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024;
}
BENCHMARK(Catalogue)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Open the workbook and fetch every component's whole code, as tolvarin-cli modules does.
void Modules(benchmark::State& state) {
    const std::string& path = TheInput().For(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
        auto components = excel->Workbooks()->Open(path)->VBProject()->VBComponents();
        for (long i = 1; i <= components->Count(); ++i) {
            auto code = components->Item(i)->CodeModule();
            const long lines = code->CountOfLines();
            if (lines > 0) benchmark::DoNotOptimize(code->Lines(1, lines));
        }
        excel->Quit();
    }
    state.counters["procedures"] = static_cast<double>(state.range(0));
}
BENCHMARK(Modules)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
