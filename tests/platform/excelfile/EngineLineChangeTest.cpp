// A procedure replaced in place in a real workbook's module through the editor's
// DeleteLines and InsertLines, and a save checked without being made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>

#include "EngineTestSupport.h"
#include "SaveTestSupport.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/excelfile/vba/CodeModuleText.h"
#include "platform/excelfile/vba/Compression.h"
#include "platform/excelfile/vba/DirStream.h"
#include "platform/excelfile/vba/SourceGrammar.h"

namespace tolvarin::excelfile {
namespace {

using testing::Contents;
using testing::kMacro;
using testing::Read;
using testing::TempFolder;

// Checks for a prefix by searching backwards from position 0 only, so a match anywhere later in
// the text does not count.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The streams of the workbook's VBA project, by their path inside it ("/VBA/dir").
std::map<std::string, std::vector<std::uint8_t>> ProjectStreams(const std::string& path) {
    // Keys share one shape for both formats, so the tests below can look up "/VBA/dir" whether the
    // workbook is a .xls or a package.
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const auto& [name, bytes] : Contents(path)) {
        // "/_VBA_PROJECT_CUR/" has 18 characters; dropping only the first 17 keeps the slash, so
        // "/_VBA_PROJECT_CUR/VBA/dir" becomes "/VBA/dir".
        if (StartsWith(name, "/_VBA_PROJECT_CUR/")) out[name.substr(17)] = bytes;
        // A package keeps its project as a compound file in this part; its streams are listed with
        // an empty prefix, so they get the same "/VBA/..." keys as the trimmed .xls names.
        if (name == "xl/vbaProject.bin") testing::ListStreams(cfb::ReadCompoundFile(bytes, path), "", out);
    }
    return out;
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Finds a component by name with a linear search, and throws kSubscriptOutOfRange rather than
// returning null, so a misspelled module name fails the test where it is looked up.
std::shared_ptr<VBComponent> Component(const std::shared_ptr<Workbook>& book, const std::string& name) {
    auto components = book->VBProject()->VBComponents();
    // The collection is one-based: indexes run from 1 through Count inclusive.
    for (long i = 1; i <= components->Count(); ++i)
        if (components->Item(i)->Name() == name) return components->Item(i);
    throw Failure(errors::kSubscriptOutOfRange, "no component " + name);
}

// The procedure's lines from its declaration through its End statement.
long DeclarationThroughEnd(CodeModule& module, const std::string& name, int kind, long& bodyLine) {
    // bodyLine is an out parameter: the caller needs the declaration's line to delete and insert
    // there.
    bodyLine = module.ProcBodyLine(name, kind);
    // ProcCountLines counts from ProcStartLine, which can lie above the declaration (comments,
    // blank lines), so the lines above are subtracted; with start 10, body 12 and a count of 8,
    // owned is 6 lines, 12 through 17.
    const long owned = module.ProcCountLines(name, kind) - (bodyLine - module.ProcStartLine(name, kind));
    return static_cast<long>(vba::SplitLines(vba::ThroughEndStatement(module.Lines(bodyLine, owned))).size());
}

// One case: the fixture, the module in it, and the procedure name and kind passed to the Proc*
// calls.
struct Replacing {
    const char* fixture;
    const char* module;
    const char* procedure;
    int kind;
};

// One procedure among others replaced: the module keeps its name, its other
// procedures and declarations line for line; every other module's text is as it
// was; everything outside the project is byte for byte the original; the module's
// source starts its stream (no compiled cache) and the project's caches are gone.
TEST(EngineLineChange, AProcedureReplacedInPlaceChangesNothingElse) {
    // $NAME$ stands for the procedure's name, so one replacement fits every case; the text has CR
    // LF line ends and none after its last line.
    const std::string replacement = "Function $NAME$(x)\r\n    ' replaced\r\n    $NAME$ = x * 2\r\nEnd Function";
    const std::vector<Replacing> cases = {
        {"with-vba-xls/SquareMacro.xls", "UserDefinedFunctions", "ONE", 0},
        {"with-vba-xls/49931.xls", "GetPNC", "GetPNChordiant", 0},
        {"with-vba-xls/44891.xls", "M\xC3\xB3" "dulo1", "Cambia_Letras_rango_fijo", 0},
        {"with-vba-xls/SimpleMacro.xls", "Module1", "TestMacro", 0},
        {"with-vba-xls/60273.xls", "Module1", "DeleteFormat", 0},
        {"with-vba-ooxml/vba-test.xlsm", "Calculations", "HasNumber", 0},
        {"with-vba-ooxml/issue281.xlsm", "testVBA", "test", 0},
        {"with-vba-ooxml/testVarious.xlsb", "Module1", "insertsText", 0},
        {"with-vba-ooxml/stress002.xlsx", "Module2", "UnprotectAll", 0},
        {"with-vba-ooxml/0-www-crossref-org.lib.rivier.edu_education-files_suffix-generator.xlsm", "Module1",
         "CreateDOI", 0},
    };
    for (const Replacing& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempFolder folder;
        const std::string path = folder.Copy(c.fixture);
        const auto before = Read(path);
        const auto contentsBefore = Contents(path);
        std::string text = replacement;
        // Replaces every "$NAME$" (6 characters) until none is left; the loop ends because the
        // procedure names do not hold that marker.
        for (std::size_t at; (at = text.find("$NAME$")) != std::string::npos;) text.replace(at, 6, c.procedure);

        auto excel = MakeExcelFileFactory()->CreateApplication();
        auto book = excel->Workbooks()->Open(path);
        auto module = Component(book, c.module)->CodeModule();
        // A final line end keeps a last line that is empty.
        vba::CodeModuleText expected(module->Lines(1, module->CountOfLines()) + "\r\n");
        // The same delete and insert go to the engine's module and to the expected text model, so
        // the saved code can be compared with an independent result.
        long bodyLine = 0;
        const long count = DeclarationThroughEnd(*module, c.procedure, c.kind, bodyLine);
        // Deleting first and then inserting at the same line puts the new procedure where the old
        // one stood, with the lines after it shifted by the difference in length.
        module->DeleteLines(bodyLine, count);
        module->InsertLines(bodyLine, text);
        expected.DeleteLines(bodyLine, count);
        expected.InsertLines(bodyLine, text);
        // The replacement starts with the same declaration, so the procedure must still be found
        // at its old body line.
        EXPECT_EQ(module->ProcBodyLine(c.procedure, c.kind), bodyLine);
        book->Save();
        excel->Quit();

        const auto after = Read(path);
        // Components are compared by position, so the save must keep both their count and their
        // order.
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].name, before[i].name);
            EXPECT_EQ(after[i].type, before[i].type);
            if (before[i].name == c.module)
                EXPECT_EQ(after[i].code + "\r\n", expected.Code());
            else
                EXPECT_EQ(after[i].code, before[i].code) << before[i].name;
        }

        const auto contentsAfter = Contents(path);
        // Project storage is the only thing the save may rewrite: the .xls project storage or the
        // package's project part.
        const auto inProject = [](const std::string& name) {
            return StartsWith(name, "/_VBA_PROJECT_CUR/") || name == "xl/vbaProject.bin";
        };
        // Both directions are checked: nothing outside the project is lost or altered here, and
        // nothing is added in the loop below.
        for (const auto& [name, bytes] : contentsBefore) {
            if (inProject(name)) continue;
            auto found = contentsAfter.find(name);
            ASSERT_NE(found, contentsAfter.end()) << name << " is gone";
            EXPECT_TRUE(found->second == bytes) << name << " changed";
        }
        for (const auto& [name, bytes] : contentsAfter)
            EXPECT_TRUE(inProject(name) || contentsBefore.count(name)) << name << " is new";

        const auto project = ProjectStreams(path);
        // The dir stream is stored compressed; it is decompressed before parsing to reach each
        // module's record and stream name.
        const vba::DirStream dir = vba::ParseDir(vba::Decompress(project.at("/VBA/dir")));
        for (const vba::DirModule& record : dir.modules) {
            if (record.name != c.module) continue;
            EXPECT_EQ(record.textOffset, 0u);
            // With the text offset at 0, the whole module stream is its compressed source, so it
            // is decompressed from its start.
            const std::string source = Text(vba::Decompress(project.at("/VBA/" + record.streamName)));
            // Only the first 400 characters are printed on failure, which keeps the message short
            // for long modules.
            EXPECT_NE(source.find(text), std::string::npos) << source.substr(0, 400);
        }
        // The stream is compared whole with these seven bytes, so any bytes after them also fail
        // the test.
        EXPECT_EQ(project.at("/VBA/_VBA_PROJECT"), (std::vector<std::uint8_t>{0xCC, 0x61, 0xFF, 0xFF, 0x00, 0x01, 0x00}));
        for (const auto& [name, bytes] : project) EXPECT_FALSE(StartsWith(name, "/VBA/__SRP_")) << name;
        // A single file in the folder shows that no temporary file was left behind by the save.
        EXPECT_EQ(folder.Names().size(), 1u);
    }
}

// Templates and add-ins hold no project among the fixtures: one is made by a first
// save, and its module's procedure replaced by a second.
TEST(EngineLineChange, InAModuleAFirstSaveMadeInATemplateOrAddIn) {
    // None of these fixtures has a project: AddMacro's save creates one, and the test then edits
    // the module it made.
    for (const char* fixture : {"no-vba/testEXCEL_template.xlt", "no-vba/embedded-simple-2007.xla", "no-vba/empty.xltm"}) {
        SCOPED_TRACE(fixture);
        TempFolder folder;
        const std::string path = folder.Copy(fixture);
        // kMacro sits between Option Explicit and a second procedure, so the replacement must keep
        // the lines on both sides.
        const std::string name = testing::AddMacro(path, "Option Explicit\r\n" + kMacro + "\r\nSub Other()\r\nEnd Sub");

        auto excel = MakeExcelFileFactory()->CreateApplication();
        auto book = excel->Workbooks()->Open(path);
        auto module = Component(book, name)->CodeModule();
        long bodyLine = 0;
        const long count = DeclarationThroughEnd(*module, "Hello", 0, bodyLine);
        // Hello is expected to span four lines, declaration through End Sub, with nothing after it
        // counted.
        EXPECT_EQ(count, 4);
        module->DeleteLines(bodyLine, count);
        module->InsertLines(bodyLine, "Sub Hello()\r\n    MsgBox \"again\"\r\nEnd Sub");
        book->Save();
        excel->Quit();
        // The expected code has the three new lines where Hello's four stood, with Option Explicit
        // and Other unchanged.
        EXPECT_EQ(Read(path).back().code,
                  "Option Explicit\r\nSub Hello()\r\n    MsgBox \"again\"\r\nEnd Sub\r\nSub Other()\r\nEnd Sub");
    }
}

// In this fixture ThisWorkbook and UTIL are taken as modules whose lines may not be changed, and
// JML as a standard module.
TEST(EngineLineChange, OnlyStandardModulesLinesAreChangedAndAFailedChangeLeavesTheModule) {
    TempFolder folder;
    const std::string path = folder.Copy("with-vba-xls/39234.xls");
    const auto original = testing::ReadBytes(path);
    auto excel = MakeExcelFileFactory()->CreateApplication();
    auto book = excel->Workbooks()->Open(path);
    for (const char* name : {"ThisWorkbook", "UTIL"}) {
        auto module = Component(book, name)->CodeModule();
        // The text is read before any change is tried, so the check after the failures shows the
        // module was left as it was.
        const std::string code = module->Lines(1, module->CountOfLines());
        try {
            module->InsertLines(1, "' no");
            ADD_FAILURE() << name;
        } catch (const Failure& failure) {
            // The refusal must carry kInvalidProcedureCall and name the module in its message.
            EXPECT_EQ(failure.Number(), errors::kInvalidProcedureCall);
            EXPECT_NE(std::string(failure.what()).find(name), std::string::npos) << failure.what();
        }
        EXPECT_THROW(module->DeleteLines(1, 1), Failure);
        EXPECT_EQ(module->Lines(1, module->CountOfLines()), code);
    }
    auto standard = Component(book, "JML")->CodeModule();
    // Asking for one line more than the module has must fail, even in a module whose lines may
    // change.
    EXPECT_THROW(standard->DeleteLines(1, standard->CountOfLines() + 1), Failure);
    book->Save();
    excel->Quit();
    // Every change failed, so the save must leave the file identical to the original, byte for
    // byte.
    EXPECT_EQ(testing::ReadBytes(path), original);
}

// Holds a file's bytes and its modification time in nanoseconds, compared as a whole with the
// defaulted ==.
struct Stamp {
    std::vector<std::uint8_t> bytes;
    std::int64_t modified;
    bool operator==(const Stamp&) const = default;
};

// The result of stat is not checked; if it fails, info stays zeroed and the time is 0.
Stamp StampOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Seconds times 1e9 plus nanoseconds: 1000000 s gives 1e15 ns, well within int64.
    return {testing::ReadBytes(path), info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

// A save's check makes and checks the new content without a file: the workbook,
// its folder and its time stamp stay as they are, and the real save that follows
// it still works.
TEST(EngineCheckSave, ChecksEverythingAndWritesNothing) {
    for (const char* fixture : {"with-vba-xls/SimpleMacro.xls", "no-vba/empty.xls", "no-vba/testEXCEL_template.xlt",
                                "no-vba/embedded-simple-2007.xla", "with-vba-ooxml/SimpleMacro.xlsm",
                                "with-vba-ooxml/testVarious.xlsb", "no-vba/empty.xltm", "with-vba-ooxml/macro04.xlsm"}) {
        SCOPED_TRACE(fixture);
        TempFolder folder;
        const std::string path = folder.Copy(fixture);
        ::utimensat(AT_FDCWD, path.c_str(), std::array<timespec, 2>{timespec{1, 0}, timespec{1000000, 0}}.data(), 0);
        const Stamp before = StampOf(path);
        // A folder's modification time changes when an entry is created or removed in it, so an
        // unchanged time shows that the check made no temporary file.
        struct stat folderBefore {};
        ::stat(folder.Path().c_str(), &folderBefore);

        auto excel = MakeExcelFileFactory()->CreateApplication();
        auto book = excel->Workbooks()->Open(path);
        book->VBProject()->VBComponents()->Add(vbext_ct_StdModule)->CodeModule()->AddFromString(kMacro);
        // Run twice, so a second check after the first must also write nothing and still pass.
        book->CheckSave();
        book->CheckSave();
        EXPECT_EQ(StampOf(path), before);
        struct stat folderAfter {};
        ::stat(folder.Path().c_str(), &folderAfter);
        EXPECT_EQ(folderAfter.st_mtim.tv_nsec, folderBefore.st_mtim.tv_nsec);
        EXPECT_EQ(folderAfter.st_mtim.tv_sec, folderBefore.st_mtim.tv_sec);
        EXPECT_EQ(folder.Names().size(), 1u);
        // Checks leave no notes, even for macro04.xlsm, whose real save notes a lost signature in
        // EngineSave.
        EXPECT_TRUE(book->SaveNotes().empty());

        // The real save after the checks must still work and store the added module.
        book->Save();
        excel->Quit();
        EXPECT_EQ(Read(path).back().code, kMacro);
    }
}

// What would stop a save stops its check, and nothing is written either way.
TEST(EngineCheckSave, FailsWhereTheSaveWould) {
    TempFolder folder;
    const std::string readOnly = folder.Copy("with-vba-xls/SimpleMacro.xls");
    ::chmod(readOnly.c_str(), 0444);
    const std::string heldOpen = folder.Copy("no-vba/empty.xls");
    // A lock file of this name beside empty.xls marks it as open elsewhere.
    testing::WriteBytes(folder.Path() + "/.~lock.empty.xls#", {1});
    const std::string noMacros = folder.Copy("no-vba/55640.xlsx");
    const std::string western = folder.Copy("with-vba-ooxml/SimpleMacro.xlsm");
    const std::string locked = folder.Copy("with-vba-ooxml/xlwings.xlam");
    struct Case {
        std::string path;
        std::string says;  // in the failure's description
        std::function<void(Workbook&)> change;
    };
    // Builds a change that adds a standard module holding the given text.
    const auto addMacro = [](const std::string& text) {
        return [text](Workbook& book) {
            book.VBProject()->VBComponents()->Add(vbext_ct_StdModule)->CodeModule()->AddFromString(text);
        };
    };
    const std::vector<Case> cases = {
        {readOnly, "read-only", addMacro(kMacro)},
        {heldOpen, ".~lock.empty.xls#", addMacro(kMacro)},
        {noMacros, "cannot hold macros", addMacro(kMacro)},
        // Cyrillic in a project whose code page is Western European.
        {western, "code page", addMacro("Sub A()\r\n    MsgBox \"\xD0\x96\"\r\nEnd Sub")},
        {locked, "locked", addMacro(kMacro)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Stamp before = StampOf(c.path);
        auto excel = MakeExcelFileFactory()->CreateApplication();
        // Open is inside the try as well, so a refusal at any step from opening onwards is caught
        // and its message checked.
        try {
            auto book = excel->Workbooks()->Open(c.path);
            c.change(*book);
            book->CheckSave();
            ADD_FAILURE() << "the check passed";
        } catch (const Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.says), std::string::npos) << failure.what();
        }
        excel->Quit();
        // Whatever step failed, neither the file's bytes nor its modification time may change.
        EXPECT_EQ(StampOf(c.path), before);
    }
    // Six names: the five workbooks and the lock file; no file was left by any check.
    EXPECT_EQ(folder.Names().size(), 6u);
}

}  // namespace
}  // namespace tolvarin::excelfile
