/*
 * Reads VBA project storages from test fixtures and checks what VbaProject::Read exposes: each
 * module's name, component type and editor text, plus the project's code page and lock state. It
 * also checks the Failure thrown for damaged input. Listing and ModuleNamed turn a project's
 * module list into one comparable string or pick out a single module. The damage tests copy one
 * good storage, break one part of it and expect the message to name that part. The last test
 * rebuilds one module stream by hand to show that the editor text and the stored-bytes checks
 * treat zero padding differently.
 */
#include "platform/excelfile/vba/VbaProject.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ProjectFixtures.h"
#include "platform/Failure.h"
#include "platform/excelfile/vba/Compression.h"
#include "platform/excelfile/vba/DirStream.h"

namespace tolvarin::excelfile::vba {
namespace {

// Joins the modules in project order as name:type-number, with one space between entries and none
// in front. Two document modules give "Sheet1:100 ThisWorkbook:100", and a project without modules
// gives an empty string.
std::string Listing(const VbaProject& project) {
    std::string out;
    for (const Module& m : project.Modules()) out += (out.empty() ? "" : " ") + m.name + ":" + std::to_string(ComponentTypeNumber(m.type));
    return out;
}

// Takes the first module whose name matches exactly, case included. It throws instead of returning
// end(), so a missing name stops the test with that name in the message.
const Module& ModuleNamed(const VbaProject& project, const std::string& name) {
    const auto& modules = project.Modules();
    const auto it = std::find_if(modules.begin(), modules.end(), [&](const Module& m) { return m.name == name; });
    if (it == modules.end()) throw std::runtime_error("no module " + name);
    return *it;
}

TEST(VbaProjectReadTest, ComponentsInProjectOrderWithTheirTypes) {
    struct Case {
        const char* fixture;
        int codePage;
        const char* listing;
    };
    // Each case pairs a fixture with its modules in the order Read reports them and with the code
    // page the project itself states.
    const Case cases[] = {
        {"vbaproject-bin/62624.bin", 1252,  // MBCS names in Mac-Roman bytes, Unicode records right
         "EstaPasta_de_trabalho:100 Plan1:100 Plan2:100 Módulo1:1 Plan4:100 Plan5:100 Plan6:100 Plan7:100 "
         "Plan3:100 Módulo2:1 Plan8:100 Módulo3:1 Módulo4:1"},
        {"with-vba-xls/12561-2.xls", 932, "Sheet1:100 ThisWorkbook:100"},
        {"with-vba-xls/31749.xls", 1252,
         "frmRROptions:3 UW_Workbook:100 UW_Code:1 Proj_Template:100 frmSummaryOptions:3 frmMFULogin:3"},
        {"with-vba-xls/39234.xls", 1251,  // PROJECT says Class=Util, the dir says UTIL
         "ThisWorkbook:100 Sheet1:100 Sheet2:100 Sheet3:100 JML:1 UTIL:2 Loader:2"},
        {"with-vba-xls/BlankSheetTypes.xls", 10000,
         "ThisWorkbook:100 Sheet1:100 Chart1:100 Module1:1 UserForm1:3 Class1:2"},
        {"with-vba-xls/Test_git_issue_642.xls", 1251,
         "ЭтаКнига:100 Лист1:100 Лист2:100 Лист3:100 Лист4:100 Лист5:100 Лист6:100 Лист7:100"},
        {"with-vba-xls/ex42570-20305.xls", 1255, "ThisWorkbook:100 Sheet1:100 UserForm1:3 Module1:1 Chart7:100"},
        {"with-vba-xls/60273.xls", 10000, "Module1:1 ThisWorkbook:100"},
        {"with-vba-ooxml/form_pass_print.xlsm", 0, "Module1:1 ThisWorkbook:100 Sheet1:100 Sheet2:100"},
        {"with-vba-ooxml/issue281.xlsm", 932, "ThisWorkbook:100 Sheet1:100 Sheet2:100 Sheet3:100 testVBA:1"},
        {"with-vba-ooxml/vba-test.xlsm", 1252,
         "Sheet1:100 ThisWorkbook:100 Calculations:1 AutoComp:3 EditNoncomps:3 Sorting:1 Formatting:1"},
        {"with-vba-ooxml/testVarious.xlsb", 1252, "Module1:1 ThisWorkbook:100 Sheet1:100"},
    };
    for (const Case& c : cases) {
        const VbaProject project = VbaProject::Read(testing::LoadProjectStorage(c.fixture));
        EXPECT_EQ(Listing(project), c.listing) << c.fixture;
        EXPECT_EQ(project.CodePage(), c.codePage) << c.fixture;
    }
}

// Every fixture must read, hold at least one module, and report locked exactly when it is listed
// here.
TEST(VbaProjectReadTest, EveryFixtureReadsAndOnlyTheLockedOnesAreLocked) {
    const std::vector<std::string> locked = {"with-vba-xls/31749.xls", "with-vba-ooxml/form_pass_print.xlsm",
                                             "with-vba-ooxml/mv-calculator-final-2-20-2013.xlsm",
                                             "with-vba-ooxml/xlwings.xlam"};
    for (const std::string& fixture : testing::ProjectFixtures()) {
        const VbaProject project = VbaProject::Read(testing::LoadProjectStorage(fixture));
        const bool expectLocked = std::find(locked.begin(), locked.end(), fixture) != locked.end();
        EXPECT_EQ(project.IsLocked(), expectLocked) << fixture;
        EXPECT_FALSE(project.Modules().empty()) << fixture;
        for (const Module& m : project.Modules()) {
            // No module's text keeps an Attribute VB_ line, wherever that line stood in the stored
            // source.
            EXPECT_EQ(m.code.find("Attribute VB_"), std::string::npos) << fixture << " " << m.name;
            // Only CR LF line ends.
            for (std::size_t i = 0; i < m.code.size(); ++i) {
                // A lone LF fails the first check and a lone CR fails the second, so the text
                // holds CR LF pairs only.
                if (m.code[i] == '\n') EXPECT_TRUE(i > 0 && m.code[i - 1] == '\r') << fixture << " " << m.name;
                if (m.code[i] == '\r') EXPECT_TRUE(i + 1 < m.code.size() && m.code[i + 1] == '\n') << fixture;
            }
        }
    }
}

TEST(VbaProjectReadTest, CodeAsTheEditorShowsIt) {
    const VbaProject simple = VbaProject::Read(testing::LoadProjectStorage("with-vba-xls/SimpleMacro.xls"));
    // The procedure's own Attribute lines (description, shortcut) are hidden too.
    EXPECT_EQ(ModuleNamed(simple, "Module1").code,
              "Sub TestMacro()\r\n'\r\n' TestMacro Macro\r\n' This is a test macro\r\n'\r\n\r\n'\r\n"
              "    ActiveCell.FormulaR1C1 = \"This is a macro workbook\"\r\n    Range(\"A2\").Select\r\nEnd Sub\r\n");
    // A document module whose stored source holds nothing but Attribute lines shows as empty text.
    EXPECT_EQ(ModuleNamed(simple, "Sheet1").code, "");

    const VbaProject square = VbaProject::Read(testing::LoadProjectStorage("with-vba-xls/SquareMacro.xls"));
    EXPECT_EQ(ModuleNamed(square, "UserDefinedFunctions").code,
              "Option Explicit\r\nFunction SQR(n)\r\n    SQR = n * n\r\nEnd Function\r\nFunction ONE()\r\n"
              "    ONE = 1\r\nEnd Function\r\nFunction TWO()\r\n    TWO = 2\r\nEnd Function\r\n");

    const VbaProject japanese = VbaProject::Read(testing::LoadProjectStorage("with-vba-ooxml/issue281.xlsm"));
    EXPECT_EQ(ModuleNamed(japanese, "testVBA").code,
              "Public Sub test()\r\n    MsgBox \"Hello from vba!\"\r\nEnd Sub\r\n");
    // Non-ASCII source in the project's code page.
    const VbaProject portuguese = VbaProject::Read(testing::LoadProjectStorage("vbaproject-bin/62624.bin"));
    const std::string& code = ModuleNamed(portuguese, "Módulo1").code;
    // The procedure is found at offset 0, so the Attribute lines in front of it were dropped
    // rather than left as blank lines.
    EXPECT_EQ(code.find("Sub Calcula_tributos()"), 0u);
    EXPECT_NE(code.find("Case \"COMÉRCIO DE AUTOPEÇAS\""), std::string::npos);
    // The text holds no UTF-8 U+FFFD replacement character, so every byte of the code-page text
    // was decoded.
    EXPECT_EQ(code.find("\xEF\xBF\xBD"), std::string::npos);
}

// Returns the VBA child storage by reference so a test can edit its streams in place.
cfb::Entry& Vba(cfb::Entry& storage) { return *storage.Find("VBA"); }

TEST(VbaProjectReadTest, DamagedProjectsFailWithADescription) {
    const cfb::Entry good = testing::LoadProjectStorage("with-vba-xls/SimpleMacro.xls");
    // A read that returns counts as a failure, and a thrown Failure must carry the phrase. Any
    // other exception escapes and fails the test as well.
    const auto fails = [](const cfb::Entry& storage, const std::string& phrase) {
        try {
            VbaProject::Read(storage);
            ADD_FAILURE() << "read a damaged project (" << phrase << ")";
        } catch (const Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find(phrase), std::string::npos) << failure.what();
        }
    };
    {
        // Each block breaks a fresh copy of the good storage, so only one part is damaged at a
        // time.
        cfb::Entry s = good;
        std::erase_if(s.children, [](const cfb::Entry& e) { return e.name == "VBA"; });
        fails(s, "no VBA storage");
    }
    {
        cfb::Entry s = good;
        std::erase_if(Vba(s).children, [](const cfb::Entry& e) { return e.name == "dir"; });
        fails(s, "\"dir\"");
    }
    {
        cfb::Entry s = good;
        // PROJECT sits beside the VBA storage, so it is removed from the outer storage.
        std::erase_if(s.children, [](const cfb::Entry& e) { return e.name == "PROJECT"; });
        fails(s, "\"PROJECT\"");
    }
    {
        cfb::Entry s = good;
        std::erase_if(Vba(s).children, [](const cfb::Entry& e) { return e.name == "Module1"; });
        fails(s, "the module \"Module1\" has no stream");
    }
    {
        cfb::Entry s = good;
        // The module stream is cut to 10 bytes, and the message must name the module.
        Vba(s).Find("Module1")->data.resize(10);
        fails(s, "Module1");
    }
    {
        cfb::Entry s = good;
        // Truncated compressed dir data must be reported as damaged.
        Vba(s).Find("dir")->data.resize(100);
        fails(s, "damaged");
    }
}

TEST(VbaProjectReadTest, EveryTruncationOfTheDirStreamFailsCleanly) {
    cfb::Entry storage = testing::LoadProjectStorage("with-vba-ooxml/SimpleMacro.xlsm");
    // Truncation works on the decompressed records, and each cut is compressed again below. Every
    // read therefore gets a well-formed container, so the failure has to come from parsing the
    // records themselves.
    const Bytes dir = Decompress(Vba(storage).Find("dir")->data);
    // Sizes step by 7 from 0 and stop while at least 7 bytes are still cut off. With 20 record
    // bytes, the cuts are at 0 and 7.
    for (std::size_t size = 0; size + 6 < dir.size(); size += 7) {
        const Bytes cut(dir.begin(), dir.begin() + static_cast<std::ptrdiff_t>(size));
        Vba(storage).Find("dir")->data = Compress(cut);
        // Only Failure counts: another exception type or a crash fails the check.
        EXPECT_THROW(VbaProject::Read(storage), Failure) << size;
    }
}

// Other programs store a short source in a raw chunk padded with 0x00. The editor's
// text leaves the padding out; a check of what the file holds counts it in, as
// every other reader sees it.
TEST(VbaProjectReadTest, APaddedRawChunkIsShownWithoutItsPaddingAndCheckedWithIt) {
    cfb::Entry storage = testing::LoadProjectStorage("with-vba-ooxml/SimpleMacro.xlsm");
    const DirStream dir = ParseDir(Decompress(Vba(storage).Find("dir")->data));
    const auto record = std::find_if(dir.modules.begin(), dir.modules.end(),
                                     [](const DirModule& m) { return m.name == "Module1"; });
    ASSERT_NE(record, dir.modules.end());
    const std::string source = "Attribute VB_Name = \"Module1\"\r\nSub A()\r\nEnd Sub\r\n";
    Bytes& stream = Vba(storage).Find("Module1")->data;
    // Keeps the stream's bytes up to the module's text offset and replaces everything after it
    // with a hand-built source.
    stream.resize(record->textOffset);
    stream.insert(stream.end(), {0x01, 0xFF, 0x3F});
    stream.insert(stream.end(), source.begin(), source.end());
    // Zero-fills after the source so that source and padding take exactly 4096 bytes together.
    stream.resize(stream.size() + 4096 - source.size(), 0x00);

    const VbaProject project = VbaProject::Read(storage);
    // Gets the module's position as the distance of its element from the start of the Modules()
    // array.
    const std::size_t index = static_cast<std::size_t>(&ModuleNamed(project, "Module1") - project.Modules().data());
    EXPECT_EQ(project.Modules()[index].code, "Sub A()\r\nEnd Sub\r\n");
    // The stored bytes hand back the source with its zero padding cut off.
    EXPECT_EQ(project.StoredSourceBytes(index), source);
    // Matching counts the padding: only the source followed by all 4096 - size zeros matches, and
    // one zero fewer does not.
    EXPECT_FALSE(project.SourceReadsAs(index, source));
    EXPECT_TRUE(project.SourceReadsAs(index, source + std::string(4096 - source.size(), '\0')));
    EXPECT_FALSE(project.SourceReadsAs(index, source + std::string(4095 - source.size(), '\0')));
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
