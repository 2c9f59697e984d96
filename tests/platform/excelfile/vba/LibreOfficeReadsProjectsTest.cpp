// LibreOffice, an independent reader, opens workbooks whose VBA project this
// codec changed or created, and finds the modules and their code.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <unistd.h>

#include "ProjectFixtures.h"
#include "platform/excelfile/vba/CodeModuleText.h"
#include "platform/excelfile/vba/VbaProject.h"

namespace tolvarin::excelfile::vba {
namespace {

namespace fs = std::filesystem;

// Sources use CRLF line ends. kMacro contains a comment line and a string literal.
const std::string kMacro = "Sub Hello()\r\n    ' greets\r\n    MsgBox \"Hello from Tolvarin\"\r\nEnd Sub\r\n";
const std::string kFunction = "Function Twice(x)\r\n    Twice = 2 * x\r\nEnd Function\r\n";
// How the reader below prints them: lines joined with "|".
const std::string kMacroSeen = "Sub Hello()|    ' greets|    MsgBox \"Hello from Tolvarin\"|End Sub";
// kMacroSeen is kMacro's four lines joined by "|", with no CR left and the final line end dropped,
// which matches what the pipeline in ReadWithLibreOffice prints.
const std::string kFunctionSeen = "Function Twice(x)|    Twice = 2 * x|End Function";

const char* kReader = TOLVARIN_TEST_DATA "/../interop/lo_reader.py";

// The test needs the reader script, the soffice binary and a Python that can import uno.
// std::system returns 0 only if that import succeeds.
bool LibreOfficeAvailable() {
    return fs::exists(kReader) && fs::exists("/usr/bin/soffice") &&
           std::system("/usr/bin/python3 -c 'import uno' >/dev/null 2>&1") == 0;
}

// Runs the code through CodeModuleText::AddFromString and stores its Code() in the new module,
// rather than the raw string.
void AddModule(VbaProject& project, const std::string& code) {
    const std::size_t index = project.AddStandardModule();
    CodeModuleText text;
    text.AddFromString(code);
    project.Modules()[index].code = text.Code();
}

void Save(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// file name -> module name -> "type code", as LibreOffice read them.
std::map<std::string, std::map<std::string, std::string>> ReadWithLibreOffice(const std::vector<fs::path>& files) {
    // Every path is single-quoted for the shell, and the reader's stderr is discarded.
    std::string command = std::string("/usr/bin/python3 ") + kReader + " --no-cells";
    for (const fs::path& f : files) command += " '" + f.string() + "'";
    // An inline Python script turns the reader's JSON into one line per module: file basename,
    // TAB, module name, TAB, type, a space, then the code with its final newline removed and the
    // remaining newlines turned into "|".
    command +=
        " 2>/dev/null | /usr/bin/python3 -c 'import json,os,sys\n"
        "for w in json.load(sys.stdin)[\"workbooks\"]:\n"
        "  for m in w[\"modules\"]:\n"
        "    print(os.path.basename(w[\"path\"]) + \"\\t\" + m[\"name\"] + \"\\t\" + m[\"type\"] + \" \" + "
        "(m[\"code\"] or \"\").rstrip(\"\\n\").replace(\"\\n\", \"|\"))\n'";
    std::map<std::string, std::map<std::string, std::string>> seen;
    // If popen fails, the map stays empty, so every expectation then fails on an empty string.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return seen;
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        // A line without two tabs is skipped. The text after the second tab is "type code" and may
        // itself contain tabs.
        const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        if (tab2 != std::string::npos)
            seen[line.substr(0, tab1)][line.substr(tab1 + 1, tab2 - tab1 - 1)] = line.substr(tab2 + 1);
        start = end + 1;
    }
    return seen;
}

// Writes eight workbooks into a temporary folder, reads them all in one LibreOffice run, removes
// the folder, then checks what was read.
TEST(LibreOfficeReadsProjectsTest, AddedModulesAndANewProject) {
    if (!LibreOfficeAvailable()) GTEST_SKIP() << "LibreOffice with its Python bridge is not installed";
    // The process id in the folder name keeps concurrent runs from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("tolvarin-vba-lo-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<fs::path> files;

    // Two modules added to ZIP packages' projects (code pages 1252, 932, 10000).
    for (const std::string name : {"SimpleMacro.xlsm", "issue281.xlsm",
                                   "0-www-crossref-org.lib.rivier.edu_education-files_suffix-generator.xlsm"}) {
        const std::string fixture = "with-vba-ooxml/" + name;
        ooxml::ZipPackage package(testing::ReadFileBytes(testing::FixturePath(fixture)), fixture);
        cfb::Entry root = cfb::ReadCompoundFile(package.Read("xl/vbaProject.bin"), fixture);
        VbaProject project = VbaProject::Read(root);
        AddModule(project, kMacro);
        AddModule(project, kFunction);
        // WriteInto must run before WriteCompoundFile so the serialized root holds the changed
        // project streams.
        project.WriteInto(root);
        package.Put("xl/vbaProject.bin", cfb::WriteCompoundFile(root));
        files.push_back(dir / name);
        Save(files.back(), package.Write());
    }
    // One module added to .xls projects (1252, 1251, 10000 with LF CR line ends, 1255).
    for (const std::string name : {"SimpleMacro.xls", "39234.xls", "60273.xls", "ex42570-20305.xls"}) {
        const std::string fixture = "with-vba-xls/" + name;
        cfb::Entry root = cfb::ReadCompoundFile(testing::ReadFileBytes(testing::FixturePath(fixture)), fixture);
        // A reference into root, so WriteInto changes the storage inside root, and the whole root
        // is then written back.
        cfb::Entry& storage = *root.Find("_VBA_PROJECT_CUR");
        VbaProject project = VbaProject::Read(storage);
        AddModule(project, kMacro);
        project.WriteInto(storage);
        files.push_back(dir / name);
        Save(files.back(), cfb::WriteCompoundFile(root));
    }
    // A project made from nothing, in place of a workbook's own.
    {
        const std::string fixture = "with-vba-ooxml/SimpleMacro.xlsm";
        ooxml::ZipPackage package(testing::ReadFileBytes(testing::FixturePath(fixture)), fixture);
        // A fresh project storage with ThisWorkbook and three sheet modules, code page 1252. It
        // replaces the package's own vbaProject.bin.
        cfb::Entry root = VbaProject::CreateStorage("ThisWorkbook", {{"Sheet1"}, {"Sheet2"}, {"Sheet3"}}, 1252);
        // The storage becomes the compound file's root, so it takes the root entry's name.
        root.name = "Root Entry";
        VbaProject project = VbaProject::Read(root);
        AddModule(project, kMacro);
        project.WriteInto(root);
        package.Put("xl/vbaProject.bin", cfb::WriteCompoundFile(root));
        files.push_back(dir / "created.xlsm");
        Save(files.back(), package.Write());
    }

    // Results are keyed by file basename, so each file name above must be unique.
    auto seen = ReadWithLibreOffice(files);
    // The folder is removed before the checks, so failing expectations leave no files behind.
    fs::remove_all(dir);

    // seen[...] inserts an empty entry for a missing file or module, so a module that was not
    // found shows up as a mismatch against "".
    const auto expect = [&](const std::string& file, const std::string& module, const std::string& what) {
        EXPECT_EQ(seen[file][module], what) << file << " " << module;
    };
    // The added modules take the first free names: Module1 already exists here, so they become
    // Module2 and Module3.
    expect("SimpleMacro.xlsm", "Module2", "standard " + kMacroSeen);
    expect("SimpleMacro.xlsm", "Module3", "standard " + kFunctionSeen);
    // The module that was already there must keep its code, checked here only by its first line.
    EXPECT_EQ(seen["SimpleMacro.xlsm"]["Module1"].find("standard Sub TestMacro()|"), 0u);
    expect("issue281.xlsm", "Module1", "standard " + kMacroSeen);
    expect("issue281.xlsm", "testVBA", "standard Public Sub test()|    MsgBox \"Hello from vba!\"|End Sub");
    expect("0-www-crossref-org.lib.rivier.edu_education-files_suffix-generator.xlsm", "Module3",
           "standard " + kMacroSeen);
    expect("SimpleMacro.xls", "Module2", "standard " + kMacroSeen);
    expect("39234.xls", "Module1", "standard " + kMacroSeen);
    expect("60273.xls", "Module2", "standard " + kMacroSeen);
    expect("ex42570-20305.xls", "Module2", "standard " + kMacroSeen);
    // A form module is read with type "form" and empty code, hence the trailing space.
    EXPECT_EQ(seen["ex42570-20305.xls"]["UserForm1"], "form ");
    expect("created.xlsm", "Module1", "standard " + kMacroSeen);
    // The created workbook must hold exactly these five modules. The document modules have no
    // code.
    std::set<std::string> created;
    for (const auto& [name, what] : seen["created.xlsm"]) created.insert(name + " " + what);
    EXPECT_EQ(created, (std::set<std::string>{"Module1 standard " + kMacroSeen, "Sheet1 document ", "Sheet2 document ",
                                               "Sheet3 document ", "ThisWorkbook document "}));
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
