// What Excel expects of the files we write, checked on every kind of fixture after
// a module is added the way a run adds it: the compound file sound by MS-CFB, the
// project's dir, PROJECT and PROJECTwm streams in MS-OVBA's order, no ObNoMacros
// beside code, every position the Workbook stream holds still landing on its
// record, and each document module extending the class Excel gives its document.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "CompoundFileCheck.h"
#include "EngineTestSupport.h"
#include "platform/Failure.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/excelfile/text/Unicode.h"
#include "platform/excelfile/biff/WorkbookStream.h"
#include "platform/excelfile/ooxml/PackageParts.h"
#include "platform/excelfile/vba/Compression.h"
#include "platform/excelfile/vba/VbaProject.h"

namespace tolvarin::excelfile {
namespace {

using testing::CheckCompoundFile;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

const std::string kMacro = "Sub Hello()\r\n    MsgBox \"Hello\"\r\nEnd Sub";
const std::string kWorkbookBase = "0{00020819-0000-0000-C000-000000000046}";
const std::string kWorksheetBase = "0{00020820-0000-0000-C000-000000000046}";
const std::string kChartBase = "0{00020821-0000-0000-C000-000000000046}";

void AddMacro(const std::string& path) {
    auto excel = MakeExcelFileFactory()->CreateApplication();
    auto workbooks = excel->Workbooks();
    workbooks->Open(path);
    auto book = workbooks->Item(workbooks->Count());
    book->VBProject()->VBComponents()->Add(vbext_ct_StdModule)->CodeModule()->AddFromString(kMacro);
    book->Save();
    excel->Quit();
}

std::uint16_t U16(const Bytes& b, std::size_t p) { return static_cast<std::uint16_t>(b.at(p) | (b.at(p + 1) << 8)); }
std::uint32_t U32(const Bytes& b, std::size_t p) { return U16(b, p) | (static_cast<std::uint32_t>(U16(b, p + 2)) << 16); }

std::string Utf8FromUtf16Bytes(const Bytes& b) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) units.push_back(U16(b, i));
    return text::Utf8FromUtf16(units).value_or("(not UTF-16)");
}

// ---- the dir stream, walked record by record -------------------------------------

struct DirModuleSeen {
    std::string streamName;  // UTF-8
    std::uint32_t textOffset = 0;
    bool procedural = false;
};

struct DirSeen {
    std::string ids;  // "01,02,14,...", one two-digit hex id per record
    std::vector<DirModuleSeen> modules;
    std::uint16_t count = 0;
};

DirSeen WalkDir(const Bytes& dir) {
    DirSeen seen;
    char id[8];
    for (std::size_t at = 0; at + 6 <= dir.size();) {
        const std::uint16_t type = U16(dir, at);
        std::size_t size = U32(dir, at + 2);
        // PROJECTVERSION: its Reserved field says 4, and 6 bytes of version follow it.
        if (type == 0x0009) size = 6;
        const Bytes body(dir.begin() + static_cast<std::ptrdiff_t>(std::min(dir.size(), at + 6)),
                         dir.begin() + static_cast<std::ptrdiff_t>(std::min(dir.size(), at + 6 + size)));
        std::snprintf(id, sizeof id, "%02X,", type);
        seen.ids += id;
        if (type == 0x000F) seen.count = U16(body, 0);
        if (type == 0x0019) seen.modules.emplace_back();
        if (type == 0x0032 && !seen.modules.empty()) seen.modules.back().streamName = Utf8FromUtf16Bytes(body);
        if (type == 0x0031 && !seen.modules.empty()) seen.modules.back().textOffset = U32(body, 0);
        if (type == 0x0021 && !seen.modules.empty()) seen.modules.back().procedural = true;
        at += 6 + size;
        if (type == 0x0010) break;
    }
    return seen;
}

// MS-OVBA 2.3.4.2: information records, references, the module list, terminator.
const std::regex kDirOrder(
    "01,(4A,)?02,14,03,04,05,40,06,3D,07,08,09,0C,3C,"
    "((16,(3E,)?)?(2F,(16,(3E,)?)?30,|33,(2F,(16,(3E,)?)?30,)?|0D,|0E,))*"
    "0F,13,"
    "(19,(47,)?1A,32,1C,48,31,1E,2C,(21|22),(25,)?(28,)?2B,)*"
    "10,");

// MS-OVBA 2.3.1: the keys of the PROJECT stream's lines up to its first blank line.
const std::regex kProjectOrder(
    "ID,((Document|Module|Class|BaseClass|Package),)*(HelpFile,)?(ExeName32,)?Name,HelpContextID,"
    "(Description,)?(VersionCompatible32,)?CMG,DPB,GC,");

std::vector<std::string> Lines(const Bytes& stream) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t c : stream) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// PROJECTwm: per module its MBCS name and NUL, UTF-16 name and two NULs; then two NULs.
std::vector<std::string> NameMapEntries(const Bytes& wm, std::string& problem) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at + 2 <= wm.size() && !(wm[at] == 0 && wm[at + 1] == 0)) {
        while (at < wm.size() && wm[at] != 0) ++at;
        ++at;
        Bytes utf16;
        while (at + 1 < wm.size() && !(wm[at] == 0 && wm[at + 1] == 0)) {
            utf16.push_back(wm[at]);
            utf16.push_back(wm[at + 1]);
            at += 2;
        }
        at += 2;
        names.push_back(Utf8FromUtf16Bytes(utf16));
    }
    if (at + 2 != wm.size()) problem = "PROJECTwm does not end in its terminator";
    return names;
}

std::string BaseClassOf(const Bytes& moduleStream, std::uint32_t textOffset) {
    if (textOffset > moduleStream.size()) return "";
    const Bytes source = vba::Decompress(moduleStream.data() + textOffset, moduleStream.size() - textOffset);
    const std::string text(source.begin(), source.end());
    const std::string key = "Attribute VB_Base = \"";
    const auto at = text.find(key);
    if (at == std::string::npos) return "";
    return text.substr(at + key.size(), text.find('"', at + key.size()) - at - key.size());
}

// ---- the Workbook stream -----------------------------------------------------------

// Every position the stream holds lands where the format says: BoundSheet8 on a
// BOF, Index on DefColWidth and DBCells, ExtSST inside the SST or its CONTINUEs.
void ExpectPositionsLand(const Bytes& stream, const std::string& where) {
    std::map<std::uint32_t, std::pair<std::uint16_t, std::uint32_t>> records;  // offset -> type, end
    for (std::uint32_t at = 0; at + 4 <= stream.size();) {
        const std::uint32_t end = at + 4 + U16(stream, at + 2);
        records[at] = {U16(stream, at), end};
        at = end;
    }
    const auto startsRecord = [&](std::uint32_t p, std::uint16_t type) {
        auto it = records.find(p);
        return it != records.end() && it->second.first == type;
    };
    const auto insideOf = [&](std::uint32_t p) -> std::uint16_t {
        auto it = records.upper_bound(p);
        if (it == records.begin()) return 0;
        --it;
        return p < it->second.second ? it->second.first : 0;
    };
    int globalsDepth = 0;
    bool inGlobals = true;
    for (const auto& [at, record] : records) {
        const auto [type, end] = record;
        const Bytes body(stream.begin() + at + 4, stream.begin() + end);
        if (type == 0x0809) ++globalsDepth;
        if (type == 0x000A && --globalsDepth == 0) inGlobals = false;
        if (type == 0x01BD && inGlobals) ADD_FAILURE() << where << ": ObNoMacros beside a project with code";
        if (type == 0x0085) EXPECT_TRUE(startsRecord(U32(body, 0), 0x0809)) << where << ": a sheet position misses its BOF";
        if (type == 0x020B && body.size() >= 16) {
            if (U32(body, 12) != 0) EXPECT_TRUE(startsRecord(U32(body, 12), 0x0055)) << where << ": Index misses DefColWidth";
            for (std::size_t f = 16; f + 4 <= body.size(); f += 4)
                EXPECT_TRUE(startsRecord(U32(body, f), 0x00D7)) << where << ": Index misses a DBCell";
        }
        if (type == 0x00FF) {
            for (std::size_t f = 2; f + 8 <= body.size(); f += 8) {
                const std::uint16_t holder = insideOf(U32(body, f));
                EXPECT_TRUE(holder == 0x00FC || holder == 0x003C) << where << ": ExtSST misses the strings";
            }
        }
    }
}

// ---- one fixture after add-module --------------------------------------------------

struct Documents {
    std::set<std::string> workbook, worksheets, charts;  // code names, by kind
};

Documents DocumentsOfCompound(const cfb::Entry& root) {
    Documents documents;
    const biff::WorkbookInfo info = biff::ReadWorkbookGlobals(root.Find("Workbook")->data);
    if (!info.codeName.empty()) documents.workbook.insert(info.codeName);
    for (const auto& sheet : info.sheets) {
        if (sheet.codeName.empty()) continue;
        (sheet.sheetType == 2 ? documents.charts : documents.worksheets).insert(sheet.codeName);
    }
    return documents;
}

Documents DocumentsOfPackage(const ooxml::ZipPackage& package) {
    Documents documents;
    if (!package.FindEntry("xl/workbook.xml")) return documents;  // a binary workbook part
    const auto info = ooxml::ReadWorkbookPart(package.ReadText("xl/workbook.xml"));
    if (!info.codeName.empty()) documents.workbook.insert(info.codeName);
    const auto rels = ooxml::ReadRelationships(package.ReadText("xl/_rels/workbook.xml.rels"));
    for (const auto& sheet : info.sheets) {
        for (const auto& r : rels) {
            if (r.id != sheet.relationshipId) continue;
            const std::string part = ooxml::ResolveTarget("xl/workbook.xml", r.target);
            const std::string codeName = ooxml::SheetCodeName(package.ReadText(part));
            if (codeName.empty()) continue;
            (r.type == ooxml::reltype::kChartsheet ? documents.charts : documents.worksheets).insert(codeName);
        }
    }
    return documents;
}

void ExpectProjectAsExcelWritesIt(const cfb::Entry& project, const Documents& documents, const std::string& where) {
    const cfb::Entry* vbaStorage = project.Find("VBA");
    ASSERT_NE(vbaStorage, nullptr) << where;
    const DirSeen dir = WalkDir(vba::Decompress(vbaStorage->Find("dir")->data));
    EXPECT_TRUE(std::regex_match(dir.ids, kDirOrder)) << where << ": dir records " << dir.ids;
    EXPECT_EQ(dir.count, dir.modules.size()) << where;

    std::string keys;
    for (const std::string& line : Lines(project.Find("PROJECT")->data)) {
        if (line.empty()) break;
        keys += line.substr(0, line.find('=')) + ",";
    }
    EXPECT_TRUE(std::regex_match(keys, kProjectOrder)) << where << ": PROJECT keys " << keys;

    if (const cfb::Entry* wm = project.Find("PROJECTwm")) {
        std::string problem;
        const std::vector<std::string> names = NameMapEntries(wm->data, problem);
        EXPECT_EQ(problem, "") << where;
        ASSERT_FALSE(names.empty()) << where;
        EXPECT_EQ(names.back().rfind("Module", 0), 0u) << where << ": the new module is not mapped last";
    }

    int bases = 0;
    for (const DirModuleSeen& module : dir.modules) {
        const cfb::Entry* stream = vbaStorage->Find(module.streamName);
        ASSERT_NE(stream, nullptr) << where << ": " << module.streamName;
        if (module.procedural) continue;
        const std::string base = BaseClassOf(stream->data, module.textOffset);
        if (documents.workbook.count(module.streamName)) EXPECT_EQ(base, kWorkbookBase) << where << " " << module.streamName;
        if (documents.worksheets.count(module.streamName)) EXPECT_EQ(base, kWorksheetBase) << where << " " << module.streamName;
        if (documents.charts.count(module.streamName)) EXPECT_EQ(base, kChartBase) << where << " " << module.streamName;
        bases += documents.workbook.count(module.streamName) + documents.worksheets.count(module.streamName) +
                 documents.charts.count(module.streamName);
    }
    const bool named = !documents.workbook.empty() || !documents.worksheets.empty() || !documents.charts.empty();
    EXPECT_TRUE(bases > 0 || !named) << where << ": no document module was checked";
}

// Every unlocked fixture a module can be added to, of each kind: projects in .xls
// (with and without ObProj, with ObNoMacros, with chart sheets), in packages
// (.xlsm, .xlsb, .xlam-like .xlsx with a project), and new projects in both.
TEST(ExcelExpectations, EveryFixtureKindAfterAddModule) {
    const std::vector<std::string> fixtures = {
        "with-vba-xls/12561-2.xls", "with-vba-xls/39234.xls", "with-vba-xls/44891.xls",
        "with-vba-xls/49931.xls", "with-vba-xls/59830.xls", "with-vba-xls/60273.xls",
        "with-vba-xls/BlankSheetTypes.xls", "with-vba-xls/SimpleMacro.xls", "with-vba-xls/SquareMacro.xls",
        "with-vba-xls/Test_git_issue_642.xls", "with-vba-xls/ex42570-20305.xls",
        "with-vba-ooxml/0-www-crossref-org.lib.rivier.edu_education-files_suffix-generator.xlsm",
        "with-vba-ooxml/SimpleMacro.xlsm", "with-vba-ooxml/issue281.xlsm", "with-vba-ooxml/macro04.xlsm",
        "with-vba-ooxml/stress002.xlsx", "with-vba-ooxml/testVarious.xlsb", "with-vba-ooxml/vba-test.xlsm",
        "with-vba-ooxml/VBA-Web - Blank.xlsm",
        "no-vba/A4X_gnumeric.xls", "no-vba/embedded-simple-2007.xla", "no-vba/empty.xls", "no-vba/LONumbers.xls",
        "no-vba/Test_LotsOfSheets.xls", "no-vba/testEXCEL-charts.xls", "no-vba/testEXCEL_template.xlt",
        "no-vba/empty.xltm",
    };
    for (const std::string& fixture : fixtures) {
        SCOPED_TRACE(fixture);
        TempFolder folder;
        const std::string path = folder.Copy(fixture);
        AddMacro(path);
        const Bytes written = ReadBytes(path);
        if (cfb::LooksLikeCompoundFile(written)) {
            EXPECT_EQ(CheckCompoundFile(written), std::vector<std::string>{});
            const cfb::Entry root = cfb::ReadCompoundFile(written, path);
            const Bytes& workbook = root.Find("Workbook")->data;
            EXPECT_TRUE(biff::ReadWorkbookGlobals(workbook).hasObProj);
            ExpectPositionsLand(workbook, fixture);
            ExpectProjectAsExcelWritesIt(*root.Find("_VBA_PROJECT_CUR"), DocumentsOfCompound(root), fixture);
        } else {
            ooxml::ZipPackage package(written, path);
            const Bytes project = package.Read("xl/vbaProject.bin");
            EXPECT_EQ(CheckCompoundFile(project), std::vector<std::string>{});
            ExpectProjectAsExcelWritesIt(cfb::ReadCompoundFile(project, path), DocumentsOfPackage(package), fixture);
        }
    }
}

// ---- code names Excel would refuse -------------------------------------------------

// A workbook whose sheet carries a code name Excel would not accept is refused
// before anything is written: the failure names the code name, the file keeps
// every byte.
TEST(ExcelExpectations, ACodeNameExcelWouldRefuseLeavesTheFileUntouched) {
    const std::string tooLong(32, 'S');
    for (const std::string& codeName : {tooLong, std::string("Sheet 1"), std::string("1Sheet"), std::string("Select")}) {
        TempFolder folder;
        // In a package: the first sheet's code name.
        const std::string xltm = folder.Copy("no-vba/empty.xltm");
        {
            ooxml::ZipPackage package(ReadBytes(xltm), xltm);
            const std::string sheet = package.ReadText("xl/worksheets/sheet1.xml");
            package.PutText("xl/worksheets/sheet1.xml", ooxml::SetSheetCodeName(sheet, codeName));
            WriteBytes(xltm, package.Write());
        }
        // In a .xls: a CodeName record in the first sheet.
        const std::string xls = folder.Path() + "/coded.xls";
        {
            cfb::Entry root = cfb::ReadCompoundFile(ReadBytes(folder.Copy("no-vba/empty.xls")), xls);
            cfb::Entry* workbook = root.Find("Workbook");
            workbook->data = biff::LinkVbaProject(workbook->data, "", {codeName, "", ""}, false);
            WriteBytes(xls, cfb::WriteCompoundFile(root));
        }
        for (const std::string& path : {xltm, xls}) {
            const Bytes before = ReadBytes(path);
            try {
                AddMacro(path);
                ADD_FAILURE() << path << " took the code name " << codeName;
            } catch (const Failure& failure) {
                EXPECT_NE(std::string(failure.what()).find("\"" + codeName + "\""), std::string::npos) << failure.what();
            }
            EXPECT_TRUE(ReadBytes(path) == before) << path;
        }
    }
}

// ---- the x14 workbookPr ------------------------------------------------------------

// A workbook part without the main workbookPr but with the extension's
// x14:workbookPr: the code name goes into a new main workbookPr; the x14 element
// keeps every byte.
TEST(ExcelExpectations, TheExtensionsWorkbookPrIsNotTheWorkbooks) {
    TempFolder folder;
    const std::string path = folder.Copy("no-vba/empty.xltm");
    const std::string x14 =
        "<extLst><ext uri=\"{79F54976-1DA5-4618-B147-4CDE4B953A38}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:workbookPr/></ext></extLst>";
    {
        ooxml::ZipPackage package(ReadBytes(path), path);
        std::string xml = package.ReadText("xl/workbook.xml");
        const std::string mainPr = "<workbookPr defaultThemeVersion=\"124226\"/>";
        ASSERT_NE(xml.find(mainPr), std::string::npos);
        xml.erase(xml.find(mainPr), mainPr.size());
        xml.insert(xml.rfind("</workbook>"), x14);
        package.PutText("xl/workbook.xml", xml);
        WriteBytes(path, package.Write());
    }
    AddMacro(path);
    ooxml::ZipPackage package(ReadBytes(path), path);
    const std::string xml = package.ReadText("xl/workbook.xml");
    EXPECT_NE(xml.find("<workbookPr codeName=\"ThisWorkbook\"/><bookViews>"), std::string::npos) << xml;
    EXPECT_NE(xml.find(x14 + "</workbook>"), std::string::npos) << xml;
    EXPECT_EQ(ooxml::ReadWorkbookPart(xml).codeName, "ThisWorkbook");
}

// ---- a project without the workbook's document module ------------------------------

// Excel writes no CodeName for a document whose project lacks its module (60273.xls
// has such a sheet); a workbook whose project has no module for the workbook gets
// none either, rather than a name that no module backs.
TEST(ExcelExpectations, AProjectWithoutAWorkbookModuleGetsNoWorkbookCodeName) {
    TempFolder folder;
    const std::string path = folder.Path() + "/sheets-only.xls";
    {
        cfb::Entry root = cfb::ReadCompoundFile(ReadBytes(testing::FixturePath("no-vba/empty.xls")), path);
        // Every document module belongs to a sheet.
        cfb::Entry project = vba::VbaProject::CreateStorage("Sheet1", {{"Sheet2"}, {"Sheet3"}}, 1252);
        project.name = "_VBA_PROJECT_CUR";
        root.children.push_back(std::move(project));
        Bytes& workbook = root.Find("Workbook")->data;
        workbook = biff::LinkVbaProject(workbook, "", {"Sheet1", "Sheet2", "Sheet3"}, false);
        // Saved as Excel saves a project of empty modules it ignores: ObNoMacros, no ObProj.
        // Both records are empty, so one becomes the other in place.
        for (std::uint32_t at = 0; at + 4 <= workbook.size(); at += 4 + U16(workbook, at + 2)) {
            if (U16(workbook, at) != 0x00D3) continue;
            workbook[at] = 0xBD;
            workbook[at + 1] = 0x01;
            break;
        }
        WriteBytes(path, cfb::WriteCompoundFile(root));
    }
    const biff::WorkbookInfo before = biff::ReadWorkbookGlobals(cfb::ReadCompoundFile(ReadBytes(path), path).Find("Workbook")->data);
    ASSERT_FALSE(before.hasObProj);
    ASSERT_TRUE(before.hasObNoMacros);

    AddMacro(path);
    const cfb::Entry root = cfb::ReadCompoundFile(ReadBytes(path), path);
    const biff::WorkbookInfo after = biff::ReadWorkbookGlobals(root.Find("Workbook")->data);
    EXPECT_TRUE(after.hasObProj);
    EXPECT_FALSE(after.hasObNoMacros);
    EXPECT_EQ(after.codeName, "");
    EXPECT_EQ(after.sheets[0].codeName, "Sheet1");
    ExpectPositionsLand(root.Find("Workbook")->data, path);
}

// ---- a workbook that needs DIFAT sectors -------------------------------------------

// Past 109 FAT sectors (about 6.8 MB with 512-byte sectors) the FAT's own sectors
// are listed in DIFAT sectors. A workbook of 8 MB round-trips: sound, its streams
// kept, the module there.
TEST(ExcelExpectations, AWorkbookOverSevenMegabytesRoundTrips) {
    constexpr std::size_t kFillerSize = 8u * 1024u * 1024u;
    TempFolder folder;
    const std::string path = folder.Path() + "/large.xls";
    {
        cfb::Entry root = cfb::ReadCompoundFile(ReadBytes(testing::FixturePath("no-vba/empty.xls")), path);
        cfb::Entry filler;
        filler.name = "Filler";
        std::mt19937 random(11);
        filler.data.resize(kFillerSize);
        for (auto& b : filler.data) b = static_cast<std::uint8_t>(random());
        root.children.push_back(std::move(filler));
        WriteBytes(path, cfb::WriteCompoundFile(root));
    }
    const Bytes before = ReadBytes(path);
    ASSERT_GT(before.size(), 7u * 1024u * 1024u);
    ASSERT_GT(testing::cfbcheck::U32(before, 72), 0u) << "the file should need DIFAT sectors";
    EXPECT_NE(CheckCompoundFile(ReadBytes(testing::FixturePath("bad/oleloop.xls"))), std::vector<std::string>{});
    EXPECT_EQ(CheckCompoundFile(before), std::vector<std::string>{});
    const auto streamsBefore = testing::Streams(path);

    AddMacro(path);
    const Bytes after = ReadBytes(path);
    EXPECT_GT(testing::cfbcheck::U32(after, 72), 0u);
    EXPECT_EQ(CheckCompoundFile(after), std::vector<std::string>{});
    const auto streamsAfter = testing::Streams(path);
    for (const auto& [name, bytes] : streamsBefore)
        if (name != "/Workbook") EXPECT_TRUE(streamsAfter.at(name) == bytes) << name;
    auto excel = MakeExcelFileFactory()->CreateApplication();
    auto components = excel->Workbooks()->Open(path)->VBProject()->VBComponents();
    auto module = components->Item(components->Count())->CodeModule();
    EXPECT_EQ(module->Lines(1, module->CountOfLines()), kMacro);
    excel->Quit();
}

}  // namespace
}  // namespace tolvarin::excelfile
