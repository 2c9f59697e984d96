/*
 * Tests saving a module added to real workbooks: whole round trips, module naming, exact storage
 * of a module that does not compress, code pages, a new project tied into a package, signatures,
 * refusals, and failures at set moments. Each test copies a fixture into a TempFolder and works on
 * that copy. It opens the copy through MakeExcelFileFactory()->CreateApplication(), adds a module,
 * and calls Save or CheckSave before Quit. It then reads the file back with Read, Contents or
 * StoredEntries and compares the result with what it read before. SetSaveFaultForTesting installs
 * a process-wide hook that throws at a given SaveMoment; every test that sets it resets it to
 * nullptr before the next save.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "EngineTestSupport.h"
#include "PackageTestSupport.h"
#include "SaveTestSupport.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/excelfile/SafeSave.h"
#include "platform/excelfile/biff/WorkbookStream.h"
#include "platform/excelfile/vba/Compression.h"
#include "platform/excelfile/vba/DirStream.h"

namespace tolvarin::excelfile {
namespace {

using testing::AddMacro;
using testing::Contents;
using testing::kMacro;
using testing::Read;
using testing::TempFolder;

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// One case: the fixture, and the path prefixes of streams or entries whose bytes may differ after
// the save.
struct RoundTrip {
    const char* fixture;
    // Streams or entries that may change: prefixes of their paths.
    std::vector<std::string> mayChange;
};

// Add a module, save, read again: the new module holds exactly the text, the old
// components are as they were, and every stream or entry outside the project (and
// what ties a new project in) is byte for byte the original; a package's entries
// even as stored, compressed bytes, method and CRC alike.
TEST(EngineSave, RoundTripsKeepEverythingButTheProject) {
    // Where a project already exists, only its storage changes.
    const std::vector<std::string> xlsProject = {"/_VBA_PROJECT_CUR/"};
    // A first project in a .xls also changes the Workbook stream, which must then carry the ObProj
    // record.
    const std::vector<std::string> xlsNewProject = {"/_VBA_PROJECT_CUR/", "/Workbook"};
    const std::vector<std::string> zipProject = {"xl/vbaProject.bin"};
    // A first project in a package also changes the content types, the workbook's relationships,
    // the workbook part and the sheet parts, which get code names.
    const std::vector<std::string> zipNewProject = {"xl/vbaProject.bin", "[Content_Types].xml", "xl/_rels/workbook.xml.rels",
                                                    "xl/workbook.xml", "xl/worksheets/", "xl/chartsheets/"};
    const std::vector<RoundTrip> cases = {
        {"with-vba-xls/SimpleMacro.xls", xlsProject},
        {"with-vba-xls/39234.xls", xlsProject},
        {"with-vba-xls/ex42570-20305.xls", xlsProject},
        // A project without an ObProj record: the record is added once the project holds a module.
        {"with-vba-xls/Test_git_issue_642.xls", xlsNewProject},
        {"with-vba-xls/59830.xls", xlsProject},
        {"with-vba-xls/60273.xls", xlsProject},
        {"with-vba-xls/BlankSheetTypes.xls", xlsProject},
        // Its workbook says the project holds no macros (ObNoMacros): the record goes.
        {"with-vba-xls/12561-2.xls", xlsNewProject},
        {"with-vba-ooxml/SimpleMacro.xlsm", zipProject},
        {"with-vba-ooxml/issue281.xlsm", zipProject},
        {"with-vba-ooxml/vba-test.xlsm", zipProject},
        {"with-vba-ooxml/VBA-Web - Blank.xlsm", zipProject},
        {"with-vba-ooxml/0-www-crossref-org.lib.rivier.edu_education-files_suffix-generator.xlsm", zipProject},
        {"with-vba-ooxml/testVarious.xlsb", zipProject},
        {"with-vba-ooxml/stress002.xlsx", zipProject},
        {"no-vba/empty.xls", xlsNewProject},
        {"no-vba/Test_LotsOfSheets.xls", xlsNewProject},
        {"no-vba/testEXCEL-charts.xls", xlsNewProject},
        {"no-vba/testEXCEL_template.xlt", xlsNewProject},
        {"no-vba/embedded-simple-2007.xla", xlsNewProject},
        {"no-vba/LONumbers.xls", xlsNewProject},
        {"no-vba/A4X_gnumeric.xls", xlsNewProject},
        {"no-vba/empty.xltm", zipNewProject},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempFolder folder;
        const std::string path = folder.Copy(c.fixture);
        const auto before = Read(path);
        const auto contentsBefore = Contents(path);
        // Entries as stored, with compressed bytes, method and CRC, so the test can tell whether
        // an unchanged entry was recompressed.
        const auto storedBefore = testing::StoredEntries(testing::ReadBytes(path));

        // AddMacro opens the file, adds kMacro as a new module, saves, and returns the module's
        // name.
        const std::string added = AddMacro(path);
        EXPECT_TRUE(StartsWith(added, "Module")) << added;

        const auto after = Read(path);
        // Exactly one component is added, and the loop below checks that the old ones keep their
        // places.
        ASSERT_EQ(after.size(), before.size() + 1);
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].name, before[i].name);
            EXPECT_EQ(after[i].type, before[i].type);
            EXPECT_EQ(after[i].code, before[i].code) << before[i].name;
        }
        EXPECT_EQ(after.back().name, added);
        EXPECT_EQ(after.back().type, vbext_ct_StdModule);
        EXPECT_EQ(after.back().code, kMacro);

        const auto contentsAfter = Contents(path);
        // Only .xls files have this stream; where it exists, the save must record in it that a
        // project is present.
        if (auto workbook = contentsAfter.find("/Workbook"); workbook != contentsAfter.end())
            EXPECT_TRUE(biff::ReadWorkbookGlobals(workbook->second).hasObProj) << "the project is not announced";
        // A name may change if it starts with any listed prefix: "xl/worksheets/sheet1.xml"
        // matches "xl/worksheets/".
        auto mayChange = [&](const std::string& name) {
            for (const auto& prefix : c.mayChange)
                if (StartsWith(name, prefix)) return true;
            return false;
        };
        for (const auto& [name, bytes] : contentsBefore) {
            if (mayChange(name)) continue;
            auto found = contentsAfter.find(name);
            ASSERT_NE(found, contentsAfter.end()) << name << " is gone";
            EXPECT_TRUE(found->second == bytes) << name << " changed";
        }
        for (const auto& [name, bytes] : contentsAfter)
            EXPECT_TRUE(contentsBefore.count(name) || mayChange(name)) << name << " is new";
        auto storedAfter = testing::StoredEntries(testing::ReadBytes(path));
        // storedAfter[name] inserts an empty entry for a missing name, so a dropped entry fails
        // the comparison instead of throwing.
        for (const auto& [name, entry] : storedBefore)
            if (!mayChange(name)) EXPECT_TRUE(storedAfter[name] == entry) << name << " is not stored as it was";
        // A second file in the folder would be a temporary file left behind by the save.
        EXPECT_EQ(folder.Names().size(), 1u) << "a file was left beside the workbook";
    }
}

TEST(EngineSave, TwiceGivesTheNextFreeNames) {
    TempFolder folder;
    const std::string fresh = folder.Copy("no-vba/empty.xls");
    // Each save reopens the file, so the second name shows that the first saved module is seen and
    // skipped.
    EXPECT_EQ(AddMacro(fresh), "Module1");
    EXPECT_EQ(AddMacro(fresh), "Module2");
    const std::string existing = folder.Copy("with-vba-ooxml/SimpleMacro.xlsm");
    // The expected names take Module1 as already used in this fixture, so numbering starts at
    // Module2.
    EXPECT_EQ(AddMacro(existing), "Module2");
    EXPECT_EQ(AddMacro(existing), "Module3");
    auto components = Read(existing);
    ASSERT_GE(components.size(), 2u);
    EXPECT_EQ(components[components.size() - 1].code, kMacro);
    EXPECT_EQ(components[components.size() - 2].code, kMacro);

    // Two modules added in one session, saved once.
    const std::string both = folder.Copy("no-vba/55640.xlsx", "both.xlsm");
    // both.xlsm is overwritten with the macro-enabled template, so a file of that name holds a
    // package with a project part.
    std::filesystem::copy_file(testing::FixturePath("no-vba/empty.xltm"), both,
                               std::filesystem::copy_options::overwrite_existing);
    auto excel = MakeExcelFileFactory()->CreateApplication();
    auto book = excel->Workbooks()->Open(both);
    auto components2 = book->VBProject()->VBComponents();
    // Two modules added before any save get consecutive names, the second seeing the first.
    auto first = components2->Add(vbext_ct_StdModule);
    auto second = components2->Add(vbext_ct_StdModule);
    first->CodeModule()->AddFromString("Sub A()\r\nEnd Sub");
    second->CodeModule()->AddFromString("Sub B()\r\nEnd Sub");
    EXPECT_EQ(first->Name(), "Module1");
    EXPECT_EQ(second->Name(), "Module2");
    book->Save();
    excel->Quit();
    auto saved = Read(both);
    ASSERT_GE(saved.size(), 2u);
    // One save stores both modules, in the order they were added.
    EXPECT_EQ(saved[saved.size() - 2].code, "Sub A()\r\nEnd Sub");
    EXPECT_EQ(saved.back().code, "Sub B()\r\nEnd Sub");
}

// A module of long base64 literals ends in a chunk that does not compress. Read
// back as other programs read it (the stream decompressed, nothing trimmed), it
// holds exactly the text, then at most the CR LF pairs that fill that chunk: no
// 0x00 padding. Our own reader shows the same.
TEST(EngineSave, AnIncompressibleModuleIsStoredExactly) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Fixed seeds keep each module the same from run to run; each line is 4 spaces, `s = s & "`,
    // 940 random characters, a quote and CR LF, 956 bytes in all, so 4 lines make about 3.9 KB and
    // 17 lines about 16 KB.
    const auto base64Module = [](int lines, unsigned seed) {
        std::mt19937 random(seed);
        std::string s = "Function Payload() As String\r\n    Dim s As String\r\n";
        for (int line = 0; line < lines; ++line) {
            s += "    s = s & \"";
            // mt19937 gives 32-bit values, and 2^32 divides evenly by 64, so each letter of the
            // alphabet is equally likely.
            for (int i = 0; i < 940; ++i) s += kAlphabet[random() % 64];
            s += "\"\r\n";
        }
        return s + "    Payload = s\r\nEnd Function";
    };
    const struct {
        const char* fixture;
        std::string text;
    } cases[] = {
        {"with-vba-xls/SimpleMacro.xls", base64Module(4, 1)},   // 3.9 KB
        {"no-vba/empty.xls", base64Module(4, 2)},               // a first project
        {"with-vba-ooxml/SimpleMacro.xlsm", base64Module(17, 3)},  // 16 KB, three whole chunks first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempFolder folder;
        const std::string path = folder.Copy(c.fixture);
        const std::string name = AddMacro(path, c.text);

        // A package's project file laid out as a .xls holds its project storage.
        auto streams = Contents(path);
        if (auto project = streams.find("xl/vbaProject.bin"); project != streams.end())
            testing::ListStreams(cfb::ReadCompoundFile(project->second, path), "/_VBA_PROJECT_CUR", streams);
        const std::string storage = "/_VBA_PROJECT_CUR/VBA/";
        ASSERT_TRUE(streams.count(storage + "dir") && streams.count(storage + name));
        const vba::DirStream dir = vba::ParseDir(vba::Decompress(streams.at(storage + "dir")));
        // The module's record in the dir stream gives the offset at which its compressed source
        // starts.
        const auto record = std::find_if(dir.modules.begin(), dir.modules.end(),
                                         [&](const vba::DirModule& module) { return module.name == name; });
        ASSERT_NE(record, dir.modules.end());
        const std::uint32_t offset = record->textOffset;
        const auto& stream = streams.at(storage + name);
        ASSERT_LT(offset, stream.size());
        // Bytes before the offset are skipped; only what follows it is decompressed as source.
        const vba::Bytes stored = vba::Decompress(stream.data() + offset, stream.size() - offset);
        const std::string source(stored.begin(), stored.end());

        EXPECT_EQ(source.find('\0'), std::string::npos) << "0x00 after the text";
        // The stored source starts with the module's name attribute, which the editor's lines do
        // not show.
        const std::string header = "Attribute VB_Name = \"" + name + "\"\r\n";
        ASSERT_GE(source.size(), header.size() + c.text.size());
        EXPECT_TRUE(source.compare(0, header.size() + c.text.size(), header + c.text) == 0);
        // The text's last line ends as every line does; any more line ends complete its last chunk.
        const std::string completion = source.substr(header.size() + c.text.size());
        std::string lineEnds;
        while (lineEnds.size() < completion.size()) lineEnds += "\r\n";
        EXPECT_TRUE(completion == lineEnds) << "the text ends in more than line ends";
        // More than one added line end is allowed only when the source then ends at a 4096-byte
        // boundary or one byte past it.
        if (completion.size() > 2) EXPECT_LE(source.size() % 4096, 1u) << "more line ends than the chunk needs";
        // As the editor's lines: the last line end starts no line of its own.
        const std::string lines = c.text + completion.substr(0, completion.empty() ? 0 : completion.size() - 2);
        EXPECT_TRUE(Read(path).back().code == lines);
    }
}

// A workbook's first project takes a code page that holds the macro's text.
TEST(EngineSave, ANewProjectTakesACodePageThatHoldsTheText) {
    TempFolder folder;
    const std::string cyrillic = "Sub \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82()\r\n"
                                 "    MsgBox \"\xD0\x9C\xD0\xB8\xD1\x80\"\r\nEnd Sub";
    // The text must read back unchanged, which holds only if the new project's code page covers
    // each of its characters.
    for (const char* fixture : {"no-vba/empty.xls", "no-vba/empty.xltm"}) {
        const std::string path = folder.Copy(fixture);
        AddMacro(path, cyrillic);
        EXPECT_EQ(Read(path).back().code, cyrillic) << fixture;
    }
}

// A new project in a package gets its part, relationship, content type and code names.
TEST(EngineSave, ANewProjectIsTiedIntoThePackage) {
    TempFolder folder;
    const std::string path = folder.Copy("no-vba/empty.xltm");
    AddMacro(path);
    auto entries = testing::Entries(path);
    ASSERT_TRUE(entries.count("xl/vbaProject.bin"));
    // entries[name] inserts an empty entry for a missing part, so the find below fails instead of
    // throwing.
    auto text = [&](const std::string& name) { return std::string(entries[name].begin(), entries[name].end()); };
    EXPECT_NE(text("[Content_Types].xml").find("PartName=\"/xl/vbaProject.bin\" ContentType=\"application/vnd.ms-office.vbaProject\""),
              std::string::npos);
    EXPECT_NE(text("xl/_rels/workbook.xml.rels").find("relationships/vbaProject\" Target=\"vbaProject.bin\""),
              std::string::npos);
    EXPECT_NE(text("xl/workbook.xml").find("codeName=\"ThisWorkbook\""), std::string::npos);
    // Sheets get code names as well, so the project can refer to them.
    EXPECT_NE(text("xl/worksheets/sheet1.xml").find("codeName=\"Sheet1\""), std::string::npos);
}

TEST(EngineSave, ASignedProjectLosesItsSignatureAndSaysSo) {
    TempFolder folder;
    const std::string path = folder.Copy("with-vba-ooxml/macro04.xlsm");
    auto excel = MakeExcelFileFactory()->CreateApplication();
    auto book = excel->Workbooks()->Open(path);
    book->VBProject()->VBComponents()->Add(vbext_ct_StdModule)->CodeModule()->AddFromString(kMacro);
    // macro04.xlsm holds a signed project; changing it drops the signature.
    book->Save();
    auto notes = book->SaveNotes();
    excel->Quit();
    // Exactly one note, and it must mention the signature.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("signature"), std::string::npos);
    auto entries = testing::Entries(path);
    for (const auto& [name, bytes] : entries) {
        EXPECT_EQ(name.find("Signature"), std::string::npos) << name;
        // The project part's relationships file goes with the signature, so none of it is left.
        EXPECT_NE(name, "xl/_rels/vbaProject.bin.rels");
    }
    const auto& types = entries["[Content_Types].xml"];
    // The content types list may no longer name signature parts.
    EXPECT_EQ(std::string(types.begin(), types.end()).find("Signature"), std::string::npos);
    EXPECT_EQ(Read(path).back().code, kMacro);
}

TEST(EngineSave, AWorkbookThatCannotHoldMacrosIsLeftAlone) {
    for (const char* fixture : {"no-vba/55640.xlsx", "no-vba/Test_LotsOfSheets.xlsx"}) {
        TempFolder folder;
        const std::string path = folder.Copy(fixture);
        const auto original = testing::ReadBytes(path);
        try {
            AddMacro(path);
            ADD_FAILURE() << fixture << " was saved";
        } catch (const Failure& failure) {
            const std::string text = failure.what();
            // The refusal names the file, the reason and the .xlsm format that could hold the
            // macro.
            EXPECT_NE(text.find(path), std::string::npos) << text;
            EXPECT_NE(text.find("cannot hold macros"), std::string::npos) << text;
            EXPECT_NE(text.find(".xlsm"), std::string::npos) << text;
        }
        EXPECT_EQ(testing::ReadBytes(path), original);
        // A refused save writes nothing and leaves no file beside the workbook.
        EXPECT_EQ(folder.Names().size(), 1u);
    }
}

TEST(EngineSave, NothingIsWrittenWithoutSave) {
    TempFolder folder;
    const std::string path = folder.Copy("with-vba-xls/SimpleMacro.xls");
    const auto original = testing::ReadBytes(path);
    {
        auto excel = MakeExcelFileFactory()->CreateApplication();
        auto book = excel->Workbooks()->Open(path);
        book->VBProject()->VBComponents()->Add(vbext_ct_StdModule)->CodeModule()->AddFromString(kMacro);
        // With alerts off, Close(false) discards the change without asking.
        excel->SetDisplayAlerts(false);
        book->Close(false);
        excel->Quit();
    }
    {
        auto excel = MakeExcelFileFactory()->CreateApplication();
        // The second session quits with an unsaved added module and no Close; that must not save
        // it either.
        excel->Workbooks()->Open(path)->VBProject()->VBComponents()->Add(vbext_ct_StdModule);
        excel->Quit();
    }
    EXPECT_EQ(testing::ReadBytes(path), original);
    EXPECT_EQ(folder.Names().size(), 1u);
}

TEST(EngineSave, PermissionsAndLinksAreKept) {
    TempFolder folder;
    const std::string path = folder.Copy("with-vba-ooxml/SimpleMacro.xlsm");
    ::chmod(path.c_str(), 0640);
    const std::string link = folder.Path() + "/link.xlsm";
    std::filesystem::create_symlink(path, link);
    AddMacro(link);
    struct stat info {};
    ::stat(path.c_str(), &info);
    // 07777 also keeps the setuid, setgid and sticky bits, so the mode must match with none of
    // them added.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The save through the link must replace the file it leads to, and the link itself must stay a
    // link.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Read(path).back().code, kMacro);
}

// A save that fails at any point leaves the original byte for byte and no file beside it.
TEST(EngineSave, AFailedSaveLeavesTheOriginal) {
    for (const char* fixture : {"with-vba-xls/SimpleMacro.xls", "no-vba/empty.xls", "with-vba-ooxml/SimpleMacro.xlsm",
                                "no-vba/empty.xltm"}) {
        // kWritten and kBeforeReplace are the two moments tried; a fault is thrown at each in
        // turn.
        for (SaveMoment moment : {SaveMoment::kWritten, SaveMoment::kBeforeReplace}) {
            SCOPED_TRACE(std::string(fixture) + (moment == SaveMoment::kWritten ? " written" : " before replace"));
            TempFolder folder;
            const std::string path = folder.Copy(fixture);
            const auto original = testing::ReadBytes(path);
            // Proves the hook ran at the chosen moment, so a Failure from elsewhere cannot pass
            // the test.
            bool interfered = false;
            SetSaveFaultForTesting([&](SaveMoment now, int) {
                if (now != moment) return;
                interfered = true;
                throw Failure(errors::kEngineFailure, "injected write failure");
            });
            EXPECT_THROW(AddMacro(path), Failure);
            SetSaveFaultForTesting(nullptr);
            EXPECT_TRUE(interfered);
            EXPECT_EQ(testing::ReadBytes(path), original);
            // Only the workbook's own file name may be left in the folder: no partial or temporary
            // file.
            EXPECT_EQ(folder.Names(), std::vector<std::string>{std::filesystem::path(path).filename()});

            // The same workbook, still open, saves once the fault is gone.
            auto excel = MakeExcelFileFactory()->CreateApplication();
            auto book = excel->Workbooks()->Open(path);
            book->VBProject()->VBComponents()->Add(vbext_ct_StdModule)->CodeModule()->AddFromString(kMacro);
            SetSaveFaultForTesting([&](SaveMoment now, int) {
                if (now == moment) throw Failure(errors::kEngineFailure, "injected");
            });
            // The fault stops this save as well; clearing it must then let the same open workbook
            // save, so a failed save leaves the book able to save.
            EXPECT_THROW(book->Save(), Failure);
            SetSaveFaultForTesting(nullptr);
            book->Save();
            excel->Quit();
            EXPECT_EQ(Read(path).back().code, kMacro);
        }
    }
}

// A part of the original that does not unpack to what it records, or that unpacks to
// far more than a workbook of its size holds, is named as the original's when the
// save refuses it; nothing is written, and the workbook is as it was.
TEST(EngineSave, DamageInTheOriginalIsNamedAsTheOriginals) {
    // One damaged original: how it is made, whether it is saved as a macro-enabled copy, and the
    // reason the message must give.
    struct DamageCase {
        const char* what;
        std::string name;  // of the workbook in the folder
        std::function<std::vector<std::uint8_t>()> make;
        bool copy;  // saved as a macro-enabled copy
        std::string reason;
    };
    const auto simple = [] { return testing::ReadBytes(testing::FixturePath("with-vba-ooxml/SimpleMacro.xlsm")); };
    // 70u << 20 is 73,400,320 'x' characters, which compress to very little, so the workbook stays
    // small on disk while the part unpacks to far more.
    const std::string longComment = "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                    "<authors><author>a</author></authors><commentList><comment ref=\"A1\" authorId=\"0\">"
                                    "<text><t>" + std::string(70u << 20, 'x') + "</t></text></comment></commentList></comments>";
    const std::vector<DamageCase> cases = {
        {"a CRC error in a part the save leaves alone", "theme.xlsm",
         [&] {
             auto bytes = simple();
             // Spoils the recorded CRC of a part the save would otherwise keep as stored.
             testing::SpoilCrc(bytes, "xl/theme/theme1.xml");
             return bytes;
         },
         false, "the original's part \"xl/theme/theme1.xml\" is damaged (CRC error)"},
        {"a 70 MB comment in a 0.1 MB workbook", "comment.xlsm",
         [&] { return testing::WithParts(simple(), {{"xl/comments1.xml", longComment}}); }, false,
         "the original's part \"xl/comments1.xml\" could not be checked: its compressed content unpacks to more than"},
        {"a CRC error in a long sheet that gets its code name", "sheet.xlsx",
         [&] {
             auto bytes = testing::WithParts(testing::ReadBytes(testing::FixturePath("no-vba/55640.xlsx")),
                                             {{"xl/worksheets/sheet1.xml", testing::GeneratedSheet(3u << 20)}});
             testing::SpoilCrc(bytes, "xl/worksheets/sheet1.xml");
             return bytes;
         },
         true, "the original's part \"xl/worksheets/sheet1.xml\" is damaged (CRC error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.Path() + "/" + c.name;
        const auto original = c.make();
        testing::WriteBytes(path, original);
        for (bool checkOnly : {true, false}) {
            std::string why;
            try {
                auto excel = MakeExcelFileFactory()->CreateApplication();
                auto book = excel->Workbooks()->Open(path);
                book->VBProject()->VBComponents()->Add(vbext_ct_StdModule)->CodeModule()->AddFromString(kMacro);
                // Same steps as a copy: SaveAsMacroEnabledCopy is called first, then the check or
                // the save.
                if (c.copy) book->SaveAsMacroEnabledCopy();
                if (checkOnly)
                    book->CheckSave();
                else
                    book->Save();
                excel->Quit();
            } catch (const Failure& failure) {
                why = failure.what();
            }
            // The message must read: the quoted path, then "could not be saved: ", then the reason
            // for that part.
            EXPECT_NE(why.find("\"" + path + "\" could not be saved: " + c.reason), std::string::npos) << why;
            // The damage must be blamed on the original, never on the file being written.
            EXPECT_EQ(why.find("new file"), std::string::npos) << why;
            EXPECT_TRUE(testing::ReadBytes(path) == original);
            // Both the check and the save leave the folder holding only the damaged workbook.
            EXPECT_EQ(folder.Names(), std::vector<std::string>{c.name});
        }
    }
}

TEST(EngineSave, ReadOnlyAndLockedWorkbooksAreNotSaved) {
    TempFolder folder;
    const std::string readOnly = folder.Copy("with-vba-xls/SimpleMacro.xls");
    ::chmod(readOnly.c_str(), 0444);
    const std::string excelOpen = folder.Copy("with-vba-ooxml/SimpleMacro.xlsm");
    // A "~$" file beside a workbook marks it as open in Excel; the ".~lock." form with "#" marks
    // it as open in the other office suite.
    testing::WriteBytes(folder.Path() + "/~$SimpleMacro.xlsm", {1});
    const std::string officeOpen = folder.Copy("no-vba/empty.xls");
    testing::WriteBytes(folder.Path() + "/.~lock.empty.xls#", {1});
    struct Case {
        std::string path;
        std::string says;
    };
    for (const Case& c : {Case{readOnly, "read-only"}, Case{excelOpen, "~$SimpleMacro.xlsm"},
                          Case{officeOpen, ".~lock.empty.xls#"}}) {
        const auto original = testing::ReadBytes(c.path);
        try {
            AddMacro(c.path);
            ADD_FAILURE() << c.path << " was saved";
        } catch (const Failure& failure) {
            // Each refusal names the workbook and the cause: read-only, or the lock file found.
            EXPECT_NE(std::string(failure.what()).find(c.path), std::string::npos) << failure.what();
            EXPECT_NE(std::string(failure.what()).find(c.says), std::string::npos) << failure.what();
        }
        EXPECT_EQ(testing::ReadBytes(c.path), original);
    }
    // Five names: the three workbooks and the two lock files; no refused save left a file.
    EXPECT_EQ(folder.Names().size(), 5u);
}

}  // namespace
}  // namespace tolvarin::excelfile
