// tolvarin-cli export: the files a real workbook of each kind gives, the
// encodings, how the folder is written, the refusals, and the way back in
// through add-module.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/excelfile/cfb/CompoundFile.h"
#include "platform/excelfile/vba/CodePage.h"
#include "platform/excelfile/vba/Compression.h"
#include "platform/excelfile/vba/VbaProject.h"

namespace tolvarin {
namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(TOLVARIN_BINARY_DIR) + "/tolvarin-cli";

std::string Fixture(const std::string& relative) { return std::string(TOLVARIN_TEST_DATA) + "/fixtures/" + relative; }

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct Result {
    int status = -1;
    std::string out, err;
};

Result Cli(const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromStdString(kCli), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {-1, "", "did not finish"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

Result Export(const std::string& workbook, const std::string& folder, QStringList more = {}) {
    return Cli(QStringList{"export", QString::fromStdString(workbook), QString::fromStdString(folder)} + more);
}

// File name to content, of everything in the folder (hidden files included).
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = Bytes(entry.path().string());
    return files;
}

// Each component's code as the editor shows it, by name.
std::map<std::string, std::string> EditorCode(const std::string& workbook) {
    std::map<std::string, std::string> code;
    auto excel = excelfile::MakeExcelFileFactory()->CreateApplication();
    auto components = excel->Workbooks()->Open(workbook)->VBProject()->VBComponents();
    for (long i = 1; i <= components->Count(); ++i) {
        auto module = components->Item(i)->CodeModule();
        code[components->Item(i)->Name()] = module->CountOfLines() > 0 ? module->Lines(1, module->CountOfLines()) : "";
    }
    excel->Quit();
    return code;
}

// The file's lines below its header block and without Attribute lines, joined with
// CR LF: what the editor would show of it once imported.
std::string ShownCode(const std::string& file) {
    std::string shown;
    bool first = true;
    bool header = file.rfind("VERSION ", 0) == 0;
    for (std::size_t start = 0; start < file.size();) {
        std::size_t end = file.find("\r\n", start);
        if (end == std::string::npos) end = file.size();
        const std::string line = file.substr(start, end - start);
        start = end + 2;
        if (header) {
            header = line != "END" && line != "End";
            continue;
        }
        if (line.rfind("Attribute ", 0) == 0) continue;
        shown += (first ? "" : "\r\n") + line;
        first = false;
    }
    return shown;
}

std::string WithoutFinalBlankLines(std::string text) {
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    return text;
}

bool OnlyCrLf(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

// The bytes of one dir stream record: id, size, data.
std::string DirRecord(std::uint16_t id, const std::string& data) {
    std::string record{static_cast<char>(id & 0xFF), static_cast<char>(id >> 8)};
    for (int shift = 0; shift < 32; shift += 8) record += static_cast<char>((data.size() >> shift) & 0xFF);
    return record + data;
}

std::string Utf16Le(const std::string& windows1252) {
    std::string units;
    for (char c : windows1252) units += {c, '\0'};  // the letters used here are all below U+0100
    return units;
}

// SimpleMacro.xls with a standard module for each name (Windows-1252 bytes). The
// engine adds them as Module2, Module3, ...; their name records are then given the
// long names, while their streams keep the short ones, as the format allows.
void WriteWorkbookWithModules(const std::string& path, const std::vector<std::string>& names) {
    namespace cfb = excelfile::cfb;
    namespace vba = excelfile::vba;
    const std::string original = Bytes(Fixture("with-vba-xls/SimpleMacro.xls"));
    cfb::Entry root = cfb::ReadCompoundFile(std::vector<std::uint8_t>(original.begin(), original.end()), path);
    cfb::Entry& storage = *root.Find("_VBA_PROJECT_CUR");
    vba::VbaProject project = vba::VbaProject::Read(storage);
    std::vector<std::string> added;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t index = project.AddStandardModule();
        project.Modules()[index].code = "Sub Long" + std::to_string(i) + "()\r\nEnd Sub";
        added.push_back(project.Modules()[index].name);
    }
    project.WriteInto(storage);
    cfb::Entry& dirStream = *storage.Find("VBA")->Find("dir");
    const vba::Bytes decompressed = vba::Decompress(dirStream.data);
    std::string dir(decompressed.begin(), decompressed.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (const auto& [from, to] : {std::pair{DirRecord(0x0019, added[i]), DirRecord(0x0019, names[i])},
                                      std::pair{DirRecord(0x0047, Utf16Le(added[i])), DirRecord(0x0047, Utf16Le(names[i]))}}) {
            const std::size_t at = dir.find(from);
            ASSERT_NE(at, std::string::npos) << added[i];
            dir.replace(at, from.size(), to);
        }
    }
    dirStream.data = vba::Compress(reinterpret_cast<const std::uint8_t*>(dir.data()), dir.size());
    // The name line of each module's source says the same, as Excel keeps it.
    for (std::size_t i = 0; i < names.size(); ++i) {
        cfb::Entry& stream = *storage.Find("VBA")->Find(added[i]);
        const vba::Bytes stored = vba::Decompress(stream.data);
        std::string source(stored.begin(), stored.end());
        const std::string from = "Attribute VB_Name = \"" + added[i] + "\"";
        const std::size_t at = source.find(from);
        ASSERT_NE(at, std::string::npos) << added[i];
        source.replace(at, from.size(), "Attribute VB_Name = \"" + names[i] + "\"");
        stream.data = vba::Compress(reinterpret_cast<const std::uint8_t*>(source.data()), source.size());
    }
    const std::vector<std::uint8_t> written = cfb::WriteCompoundFile(root);
    Write(path, std::string(written.begin(), written.end()));
}

mode_t Mode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kCli)) << "tolvarin-cli is not built in " << TOLVARIN_BINARY_DIR;
    }
    QTemporaryDir work;
    std::string folder = work.path().toStdString();
};

TEST_F(ExportCommand, EveryKindOfWorkbookGivesOneFilePerComponentHoldingItsCode) {
    const struct {
        std::string fixture;
        std::set<std::string> files;
        std::string startOfOne;  // "FILE:first bytes"
    } cases[] = {
        {"with-vba-xls/BlankSheetTypes.xls",
         {"ThisWorkbook.cls", "Sheet1.cls", "Chart1.cls", "Module1.bas", "Class1.cls", "UserForm1.frm"},
         "UserForm1.frm:VERSION 5.00\r\nBegin {C62A69F0-16DC-11CE-9E98-00AA00574A4F} UserForm1 \r\n"
         "   Caption         =   \"UserForm1\"\r\n"},
        {"with-vba-xls/BlankSheetTypes.xls", {},
         "Class1.cls:VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\nAttribute VB_Name = \"Class1\"\r\n"
         "Attribute VB_GlobalNameSpace = False\r\nAttribute VB_Creatable = True\r\nAttribute VB_PredeclaredId = False\r\n"
         "Attribute VB_Exposed = False\r\n'Class Module\r\n"},
        {"with-vba-xls/BlankSheetTypes.xls", {},
         "ThisWorkbook.cls:VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\n"
         "Attribute VB_Name = \"ThisWorkbook\"\r\nAttribute VB_GlobalNameSpace = False\r\n"
         "Attribute VB_Creatable = False\r\nAttribute VB_PredeclaredId = True\r\nAttribute VB_Exposed = True\r\n"},
        {"with-vba-ooxml/VBA-Web - Blank.xlsm",
         {"ThisWorkbook.cls", "Sheet1.cls", "WebHelpers.bas", "IWebAuthenticator.cls", "WebRequest.cls",
          "WebClient.cls", "WebResponse.cls", "Dictionary.cls"},
         "WebHelpers.bas:Attribute VB_Name = \"WebHelpers\"\r\n"},
        {"with-vba-ooxml/testVarious.xlsb", {"Module1.bas", "ThisWorkbook.cls", "Sheet1.cls"},
         "Module1.bas:Attribute VB_Name = \"Module1\"\r\n"},
        {"with-vba-ooxml/vba-test.xlsm",
         {"Calculations.bas", "Sorting.bas", "Formatting.bas", "AutoComp.frm", "EditNoncomps.frm", "Sheet1.cls",
          "ThisWorkbook.cls"},
         "AutoComp.frm:VERSION 5.00\r\nBegin {C62A69F0-16DC-11CE-9E98-00AA00574A4F} AutoComp \r\n"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string into = folder + "/" + std::to_string(++run) + "/new";
        const Result result = Export(Fixture(c.fixture), into);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto files = Files(into);
        if (!c.files.empty()) {
            std::set<std::string> names;
            for (const auto& [name, bytes] : files) names.insert(name);
            EXPECT_EQ(names, c.files);
        }
        const std::string fileName = c.startOfOne.substr(0, c.startOfOne.find(':'));
        const std::string start = c.startOfOne.substr(fileName.size() + 1);
        ASSERT_TRUE(files.count(fileName)) << fileName;
        EXPECT_EQ(files.at(fileName).substr(0, start.size()), start);

        // Every file holds its component's code, and says which file it wrote.
        const auto code = EditorCode(Fixture(c.fixture));
        EXPECT_EQ(files.size(), code.size());
        for (const auto& [name, bytes] : files) {
            SCOPED_TRACE(name);
            const std::string component = name.substr(0, name.rfind('.'));
            ASSERT_TRUE(code.count(component));
            EXPECT_EQ(ShownCode(bytes), code.at(component));
            EXPECT_TRUE(OnlyCrLf(bytes));
            EXPECT_NE(result.out.find(into + "/" + name + "\n"), std::string::npos) << result.out;
            const bool form = name.size() > 4 && name.substr(name.size() - 4) == ".frm";
            EXPECT_EQ(result.err.find(into + "/" + name + ": the form's designer") != std::string::npos, form)
                << result.err;
        }
    }
}

TEST_F(ExportCommand, UnusableWorkbooksAndArgumentsSayWhyOnOneLineAndWriteNothing) {
    const std::string into = folder + "/out";
    const struct {
        const char* what;
        QStringList arguments;
        int status;
        std::string says;
    } cases[] = {
        {"a locked project", {"export", QString::fromStdString(Fixture("with-vba-ooxml/form_pass_print.xlsm")),
                              QString::fromStdString(into)}, 1, "locked"},
        {"a workbook without a project", {"export", QString::fromStdString(Fixture("no-vba/55640.xlsx")),
                                          QString::fromStdString(into)}, 1, "no VBA project"},
        {"an old format", {"export", QString::fromStdString(Fixture("bad/testEXCEL_95.xls")),
                           QString::fromStdString(into)}, 1, "cannot be opened"},
        {"a missing file", {"export", QString::fromStdString(folder + "/missing.xlsm"), QString::fromStdString(into)},
         1, "missing.xlsm"},
        {"no folder", {"export", QString::fromStdString(Fixture("with-vba-xls/SquareMacro.xls"))}, 2,
         "export takes WORKBOOK DIR"},
        {"an unknown encoding", {"export", QString::fromStdString(Fixture("with-vba-xls/SquareMacro.xls")),
                                 QString::fromStdString(into), "--encoding", "latin1"}, 2, "native or utf-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result result = Cli(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        if (c.status == 1) EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_FALSE(fs::exists(into));
    }
}

TEST_F(ExportCommand, NativeKeepsTheCodePagesBytesAndUtf8IsTheirConversion) {
    // Spanish (1252) with an accented module name; Russian (1251) document modules.
    const struct {
        std::string fixture, file;
        int codePage;
        std::string nameLine;  // as the native file holds it
    } cases[] = {
        {"with-vba-xls/44891.xls", "M\xC3\xB3" "dulo1.bas", 1252, "Attribute VB_Name = \"M\xF3" "dulo1\"\r\n"},
        {"with-vba-xls/Test_git_issue_642.xls", "\xD0\xAD\xD1\x82\xD0\xB0\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0.cls",
         1251, "Attribute VB_Name = \"\xDD\xF2\xE0\xCA\xED\xE8\xE3\xE0\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string native = folder + "/native", utf8 = folder + "/utf8";
        ASSERT_EQ(Export(Fixture(c.fixture), native, {"--encoding", "native"}).status, 0);
        ASSERT_EQ(Export(Fixture(c.fixture), utf8).status, 0);
        const auto nativeFiles = Files(native), utf8Files = Files(utf8);
        ASSERT_TRUE(nativeFiles.count(c.file));
        EXPECT_NE(nativeFiles.at(c.file).find(c.nameLine), std::string::npos);
        EXPECT_EQ(nativeFiles.size(), utf8Files.size());
        for (const auto& [name, bytes] : nativeFiles) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(utf8Files.count(name));
            EXPECT_EQ(excelfile::vba::DecodeCodePage(bytes, c.codePage), utf8Files.at(name));
        }
        EXPECT_NE(nativeFiles.at(c.file), utf8Files.at(c.file));
        fs::remove_all(native);
        fs::remove_all(utf8);
    }
}

TEST_F(ExportCommand, FilesAreReplacedWholeAndNothingOutsideTheFolderIsWritten) {
    const std::string into = folder + "/out", outside = folder + "/outside.txt";
    fs::create_directories(into);
    Write(outside, "not to be touched");
    Write(into + "/Sheet1.cls", "an older export");
    Write(into + "/notes.txt", "the user's own");
    ASSERT_EQ(::symlink(outside.c_str(), (into + "/UserDefinedFunctions.bas").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat((into + "/Sheet1.cls").c_str(), &before), 0);

    const Result result = Export(Fixture("with-vba-xls/SquareMacro.xls"), into);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Bytes(outside), "not to be touched");
    EXPECT_FALSE(fs::is_symlink(into + "/UserDefinedFunctions.bas"));
    EXPECT_EQ(Bytes(into + "/UserDefinedFunctions.bas").rfind("Attribute VB_Name = \"UserDefinedFunctions\"\r\n", 0),
              0u);
    struct stat after {};
    ASSERT_EQ(::stat((into + "/Sheet1.cls").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the name; the old one was not written over
    EXPECT_EQ(Bytes(into + "/Sheet1.cls").rfind("VERSION 1.0 CLASS\r\n", 0), 0u);
    const std::set<std::string> expected = {"ThisWorkbook.cls", "Sheet1.cls", "Sheet2.cls", "Sheet3.cls",
                                            "UserDefinedFunctions.bas", "notes.txt"};
    std::set<std::string> names;
    for (const auto& [name, bytes] : Files(into)) names.insert(name);
    EXPECT_EQ(names, expected);  // no temporary file left behind
    EXPECT_EQ(Bytes(into + "/notes.txt"), "the user's own");

    // A folder where a file would go is refused by name, not emptied.
    fs::remove(into + "/Sheet2.cls");
    fs::create_directories(into + "/Sheet2.cls/inside");
    const Result blocked = Export(Fixture("with-vba-xls/SquareMacro.xls"), into);
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find(into + "/Sheet2.cls"), std::string::npos) << blocked.err;
    EXPECT_TRUE(fs::exists(into + "/Sheet2.cls/inside"));
}

TEST_F(ExportCommand, AnExportedModuleAddedToAnotherWorkbookExportsTheSameAgain) {
    const std::string first = folder + "/first", second = folder + "/second", book = folder + "/book.xls";
    fs::copy_file(Fixture("no-vba/empty.xls"), book);
    int withProcedureAttributes = 0;
    for (const char* fixture : {"with-vba-xls/SquareMacro.xls", "with-vba-xls/44891.xls", "with-vba-xls/SimpleMacro.xls"}) {
        SCOPED_TRACE(fixture);
        ASSERT_EQ(Export(Fixture(fixture), first).status, 0);
        for (const auto& [name, exported] : Files(first)) {
            if (name.substr(name.size() - 4) != ".bas") continue;
            SCOPED_TRACE(name);
            const Result added = Cli({"add-module", "--yes", "--source", QString::fromStdString(first + "/" + name),
                                      QString::fromStdString(book)});
            ASSERT_EQ(added.status, 0) << added.err;
            const std::string newName = added.out.substr(added.out.rfind(' ') + 1, added.out.size() - added.out.rfind(' ') - 2);
            ASSERT_EQ(Export(book, second).status, 0);
            const std::string again = Bytes(second + "/" + newName + ".bas");
            if (exported.find(".VB_ProcData.VB_Invoke_Func") != std::string::npos) ++withProcedureAttributes;
            // The VB_Name line names the module add-module made; below it stands the same
            // text, the Attribute lines inside procedures (descriptions, shortcut keys)
            // included. Only the blank lines that end the file stay behind.
            EXPECT_EQ(again, "Attribute VB_Name = \"" + newName + "\"\r\n" +
                                 WithoutFinalBlankLines(exported.substr(exported.find("\r\n") + 2)) + "\r\n");
        }
        fs::remove_all(first);
    }
    EXPECT_EQ(withProcedureAttributes, 2);
}

// Names from 240 to 255 bytes: each gets a file whose name fits a file system
// (cut at a character's start where the extension would not fit, told apart
// where the cut makes two equal) on every run over the same folder, and the
// file's first line still names the module in full.
TEST_F(ExportCommand, LongModuleNamesGetFilesThatFitAndEveryRunWritesThemAll) {
    std::vector<std::string> names;            // Windows-1252, as the project holds them
    std::map<std::string, std::string> files;  // expected file name -> the name in UTF-8
    for (std::size_t length = 240; length <= 255; ++length) {
        const std::string name = "N" + std::to_string(length) + std::string(length - 4, 'x');
        names.push_back(name);
        files[length <= 251 ? name + ".bas" : name.substr(0, 251) + ".bas"] = name;
    }
    // 127 letters of two bytes each in UTF-8: cut after the 125th.
    names.push_back(std::string(127, '\xE9'));
    std::string kept, cut;
    for (int i = 0; i < 127; ++i) (i < 125 ? kept : cut) += "\xC3\xA9";
    files[kept + ".bas"] = kept + cut;
    // Equal but for their last byte, past the cut.
    names.push_back(std::string(252, 'q') + "1");
    names.push_back(std::string(252, 'q') + "2");
    files[std::string(251, 'q') + ".bas"] = std::string(252, 'q') + "1";
    files[std::string(249, 'q') + "~2.bas"] = std::string(252, 'q') + "2";

    const std::string book = folder + "/long.xls", into = folder + "/out";
    WriteWorkbookWithModules(book, names);
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const Result result = Export(book, into);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto written = Files(into);
        for (const auto& [file, name] : files) {
            SCOPED_TRACE(file.substr(0, 12));
            EXPECT_LE(file.size(), 255u);
            ASSERT_TRUE(written.count(file));
            const std::string& text = written.at(file);
            EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), "Attribute VB_Name = \"" + name + "\"\r\n");
            EXPECT_NE(result.out.find(into + "/" + file + "\n"), std::string::npos);
        }
        // Module1, ThisWorkbook, Sheet1 to Sheet3 besides; no temporary file left.
        EXPECT_EQ(written.size(), files.size() + 5);
    }
}

// A file replaced keeps its permissions and owner; a new one gets what the umask
// leaves; a read-only one stops the export before any file is written.
TEST_F(ExportCommand, ReplacedFilesKeepTheirModeAndReadOnlyOnesAreRefusedBeforeAnythingIsWritten) {
    const std::string into = folder + "/out", book = Fixture("with-vba-xls/SquareMacro.xls");
    fs::create_directories(into);
    const struct {
        const char* file;
        mode_t mode;
    } kept[] = {{"Sheet1.cls", 0600}, {"Sheet2.cls", 0664}, {"UserDefinedFunctions.bas", 0640}};
    for (const auto& k : kept) {
        Write(into + "/" + k.file, "an older export");
        ASSERT_EQ(::chmod((into + "/" + k.file).c_str(), k.mode), 0);
    }
    const bool root = ::geteuid() == 0;
    if (root) ASSERT_EQ(::chown((into + "/Sheet1.cls").c_str(), 4321, 4322), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);

    const Result result = Export(book, into);
    ASSERT_EQ(result.status, 0) << result.err;
    for (const auto& k : kept) {
        EXPECT_EQ(Mode(into + "/" + k.file), k.mode) << k.file;
        EXPECT_NE(Bytes(into + "/" + k.file), "an older export") << k.file;
    }
    EXPECT_EQ(Mode(into + "/ThisWorkbook.cls"), 0666 & ~mask);
    if (root) {
        struct stat info {};
        ASSERT_EQ(::stat((into + "/Sheet1.cls").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }

    // Read-only, even for root, who could write it: the owner said not to.
    fs::remove(into + "/ThisWorkbook.cls");
    const std::string before = Bytes(into + "/Sheet1.cls");
    for (const char* file : {"Sheet2.cls", "Sheet3.cls"}) {
        Write(into + "/" + file, "keep me");
        ASSERT_EQ(::chmod((into + "/" + file).c_str(), 0444), 0);
    }
    const Result refused = Export(book, into);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tolvarin-cli: " + into + "/Sheet2.cls, " + into +
                               "/Sheet3.cls are read-only, so they are not replaced. Make them writable (chmod u+w) "
                               "or export into another folder. Nothing was written.\n");
    EXPECT_TRUE(refused.out.empty()) << refused.out;
    EXPECT_EQ(Bytes(into + "/Sheet2.cls"), "keep me");
    EXPECT_EQ(Bytes(into + "/Sheet3.cls"), "keep me");
    EXPECT_EQ(Mode(into + "/Sheet2.cls"), 0444u);
    EXPECT_EQ(Bytes(into + "/Sheet1.cls"), before);
    EXPECT_FALSE(fs::exists(into + "/ThisWorkbook.cls"));
}

}  // namespace
}  // namespace tolvarin
