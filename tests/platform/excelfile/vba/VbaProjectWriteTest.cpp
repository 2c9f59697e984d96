/*
 * Changes VBA projects read from fixtures or made by VbaProject::CreateStorage, writes them into a
 * storage and reads them back to check the result. Most tests add a standard module, fill it
 * through CodeModuleText, call WriteInto and read again, often after Reopened has passed the
 * storage through a real compound file. ExpectUntouched and IsChangedByAdding set out which
 * streams may differ after an addition, and the rest must match byte for byte. Other tests cover
 * how new module names are chosen, the code page the source is stored in, locked and signed
 * projects, new project storages, and which code names are refused.
 */
#include "platform/excelfile/vba/VbaProject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "ProjectFixtures.h"
#include "platform/Failure.h"
#include "platform/excelfile/vba/CodeModuleText.h"
#include "platform/excelfile/vba/Compression.h"
#include "platform/excelfile/vba/DirStream.h"

namespace tolvarin::excelfile::vba {
namespace {

// Uses CR LF line ends and ends with a line end, the form the editor text takes, so a reread can
// be compared with it unchanged.
const std::string kMacro = "Sub Hello()\r\n    ' greets\r\n    MsgBox \"Hello from Tolvarin\"\r\nEnd Sub\r\n";

// Through a real compound file and back, as a save and a later open would.
cfb::Entry Reopened(const cfb::Entry& storage) {
    return cfb::ReadCompoundFile(cfb::WriteCompoundFile(storage), "written project");
}

// Adds a standard module and runs the given code through CodeModuleText::AddFromString on top of
// the module's current text. The result is stored back through the mutable Modules() list, and the
// new module's index is returned.
std::size_t AddModuleWithCode(VbaProject& project, const std::string& code) {
    const std::size_t index = project.AddStandardModule();
    CodeModuleText text(project.Modules()[index].code);
    text.AddFromString(code);
    project.Modules()[index].code = text.Code();
    return index;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Names the streams an addition is expected to rewrite: dir and _VBA_PROJECT inside VBA, and
// PROJECT and PROJECTwm under any other storage.
bool IsChangedByAdding(const std::string& parent, const std::string& name) {
    if (parent == "VBA") return name == "dir" || name == "_VBA_PROJECT";
    return name == "PROJECT" || name == "PROJECTwm";
}

// Every stream the change has no business with is still there, byte for byte.
void ExpectUntouched(const cfb::Entry& before, const cfb::Entry& after, const std::string& where) {
    for (const cfb::Entry& child : before.children) {
        // rfind from position 0 is a prefix test.
        if (child.name.rfind("__SRP_", 0) == 0) continue;
        if (IsChangedByAdding(before.name, child.name)) continue;
        const cfb::Entry* now = after.Find(child.name);
        // ASSERT returns from this call only, so once one child is missing, the remaining children
        // of this storage go unchecked.
        ASSERT_NE(now, nullptr) << where << ": " << child.name << " is gone";
        ASSERT_EQ(now->isStorage, child.isStorage) << where << ": " << child.name;
        if (child.isStorage)
            ExpectUntouched(child, *now, where + "/" + child.name);
        else
            EXPECT_TRUE(now->data == child.data) << where << ": " << child.name << " changed";
    }
}

TEST(VbaProjectWriteTest, AddingAModuleToEveryUnlockedFixture) {
    for (const std::string& fixture : testing::ProjectFixtures()) {
        cfb::Entry original = testing::LoadProjectStorage(fixture);
        original.name = "Root Entry";
        VbaProject project = VbaProject::Read(original);
        // Locked projects refuse additions, so they are left out here.
        if (project.IsLocked()) continue;
        // Takes a copy, since the addition below grows the project's own list.
        const std::vector<Module> before = project.Modules();
        const std::size_t index = AddModuleWithCode(project, kMacro);

        // The written storage is a copy, so original stays as it was read for the comparisons
        // below.
        cfb::Entry storage = original;
        project.WriteInto(storage);
        const cfb::Entry written = Reopened(storage);
        const VbaProject reread = VbaProject::Read(written);

        const auto& modules = reread.Modules();
        ASSERT_EQ(modules.size(), before.size() + 1) << fixture;
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(modules[i].name, before[i].name) << fixture;
            EXPECT_EQ(modules[i].type, before[i].type) << fixture;
            // Every existing module keeps its name, type and code through the rewrite.
            EXPECT_EQ(modules[i].code, before[i].code) << fixture << " " << before[i].name;
        }
        EXPECT_EQ(modules.back().name, project.Modules()[index].name) << fixture;
        EXPECT_EQ(modules.back().type, ModuleType::Standard) << fixture;
        EXPECT_EQ(modules.back().code, kMacro) << fixture;

        ExpectUntouched(original, written, fixture);
        const cfb::Entry& vba = *written.Find("VBA");
        // Version-independent, with the Reserved3 value Excel writes.
        EXPECT_EQ(vba.Find("_VBA_PROJECT")->data, (Bytes{0xCC, 0x61, 0xFF, 0xFF, 0x00, 0x01, 0x00})) << fixture;
        // No __SRP_ stream is left in the written VBA storage.
        for (const cfb::Entry& e : vba.children) EXPECT_NE(e.name.rfind("__SRP_", 0), 0u) << fixture;

        // The new stream holds only the source, and the dir record says so.
        const DirStream dir = ParseDir(Decompress(vba.Find("dir")->data));
        ASSERT_EQ(dir.modules.size(), before.size() + 1) << fixture;
        // A text offset of 0 means the new stream carries no data in front of its source.
        EXPECT_EQ(dir.modules.back().textOffset, 0u);
        EXPECT_TRUE(dir.modules.back().procedural);
        const std::string source = Text(Decompress(vba.Find(modules.back().name)->data));
        // The stored source opens with the VB_Name attribute, followed by the added procedure.
        EXPECT_EQ(source.find("Attribute VB_Name = \"" + modules.back().name + "\"\r\nSub Hello()\r\n"), 0u) << source;

        // PROJECT: one more line, nothing else; PROJECTwm: one more entry.
        const std::string projectBefore = Text(original.Find("PROJECT")->data);
        const std::string projectAfter = Text(written.Find("PROJECT")->data);
        const std::string line = "Module=" + modules.back().name;
        const std::size_t at = projectAfter.find(line);
        ASSERT_NE(at, std::string::npos) << fixture;
        EXPECT_LT(at, projectAfter.find("[Host Extender Info]")) << fixture;
        std::string removed = projectAfter;
        // Erasing as many characters as PROJECT grew by, starting at the new line, must give back
        // the old stream. With "Module=Module2\r\n" that is 16 characters, so nothing else may
        // have been inserted or changed.
        removed.erase(at, projectAfter.size() - projectBefore.size());
        EXPECT_EQ(removed, projectBefore) << fixture;
        if (const cfb::Entry* wm = original.Find("PROJECTwm")) {
            const Bytes& after = written.Find("PROJECTwm")->data;
            ASSERT_GT(after.size(), wm->data.size()) << fixture;
            // The old stream without its last two bytes is a prefix of the new one, so the new
            // entry goes in before those two bytes.
            EXPECT_TRUE(std::equal(wm->data.begin(), wm->data.end() - 2, after.begin())) << fixture;
            // The growth is the name's bytes, plus one byte, plus twice the name's byte count,
            // plus two. For Module2 that is 7 + 1 + 14 + 2 = 24.
            EXPECT_EQ(after.size() - wm->data.size(), modules.back().name.size() + 1 + 2 * modules.back().name.size() + 2)
                << fixture;
        }
    }
}

TEST(VbaProjectWriteTest, NamesTheModuleAfterTheFirstFreeNumber) {
    // Module1 to Module27 exist.
    VbaProject many = VbaProject::Read(testing::LoadProjectStorage("with-vba-xls/59830.xls"));
    // Each call takes the next free number, so two calls give Module28 and then Module29.
    EXPECT_EQ(many.Modules()[many.AddStandardModule()].name, "Module28");
    EXPECT_EQ(many.Modules()[many.AddStandardModule()].name, "Module29");

    // A stream of that name, in any case, takes the name too.
    cfb::Entry storage = testing::LoadProjectStorage("with-vba-xls/12561-2.xls");
    // An empty entry with no module record behind it, added to VBA before the read.
    cfb::Entry stray;
    stray.name = "MODULE1";
    storage.Find("VBA")->children.push_back(stray);
    VbaProject project = VbaProject::Read(storage);
    EXPECT_EQ(project.Modules()[project.AddStandardModule()].name, "Module2");
}

// Thousands of modules: each new one takes the first number no module (as VBA
// compares names) and no stream (as compound files compare them) has, and every
// one of them reads back with its own code.
TEST(VbaProjectWriteTest, TheFirstFreeNameAmongThousandsOfModules) {
    constexpr int kAdded = 3000;
    // The document module MODULE2500 and the stray stream module2600 take those two numbers,
    // spelled in other cases.
    cfb::Entry storage = VbaProject::CreateStorage("ThisWorkbook", {{"MODULE2500", DocumentModule::Worksheet}}, 1252);
    storage.name = "Root Entry";
    cfb::Entry stray;
    stray.name = "module2600";
    storage.Find("VBA")->children.push_back(stray);
    VbaProject project = VbaProject::Read(storage);
    std::vector<std::string> expected;
    // Collects Module1 upwards, skipping 2500 and 2600, until there are 3000 names; the last one
    // is Module3002.
    for (int n = 1; static_cast<int>(expected.size()) < kAdded; ++n)
        if (n != 2500 && n != 2600) expected.push_back("Module" + std::to_string(n));
    for (int i = 0; i < kAdded; ++i) {
        const std::size_t index = project.AddStandardModule();
        ASSERT_EQ(project.ModuleName(index), expected[static_cast<std::size_t>(i)]);
        // Sets the code between additions so each module reads back with code of its own.
        project.SetCode(index, "Sub Step" + std::to_string(i) + "()\r\nEnd Sub\r\n");
    }
    project.WriteInto(storage);

    VbaProject reread = VbaProject::Read(Reopened(storage));
    // ThisWorkbook and MODULE2500 come first, so added module i sits at index 2 + i.
    ASSERT_EQ(reread.ModuleCount(), 2u + kAdded);
    for (int i = 0; i < kAdded; ++i) {
        const std::size_t index = 2 + static_cast<std::size_t>(i);
        ASSERT_EQ(reread.ModuleName(index), expected[static_cast<std::size_t>(i)]);
        ASSERT_EQ(reread.Code(index), "Sub Step" + std::to_string(i) + "()\r\nEnd Sub\r\n");
        ASSERT_EQ(reread.FindModule(expected[static_cast<std::size_t>(i)]), index);
    }
    // Module3002 is the last number taken, so the next addition gets Module3003.
    EXPECT_EQ(reread.ModuleName(reread.AddStandardModule()), "Module3003");
}

// A damaged project may hold two modules whose names differ only in case (each
// with its own stream): a name finds the first of them, each keeps its own code
// through a save, and neither name is given to a new module.
TEST(VbaProjectWriteTest, ModulesNamedAlikeButForCase) {
    // No document modules are given besides ThisWorkbook, so the two additions become Module1 and
    // Module2.
    cfb::Entry storage = VbaProject::CreateStorage("ThisWorkbook", {}, 1252);
    storage.name = "Root Entry";
    VbaProject made = VbaProject::Read(storage);
    made.SetCode(made.AddStandardModule(), "Sub First()\r\nEnd Sub\r\n");
    made.SetCode(made.AddStandardModule(), "Sub Second()\r\nEnd Sub\r\n");
    made.WriteInto(storage);
    // Module2's name records (MBCS and UTF-16) say MODULE1; its stream stays Module2.
    cfb::Entry& dir = *storage.Find("VBA")->Find("dir");
    Bytes records = Decompress(dir.data);
    const std::string text = Text(records);
    // Takes the first occurrence of the name in the decompressed records. MODULE1 has the same 7
    // bytes, so no record length or offset shifts.
    const std::size_t mbcs = text.find("Module2");
    ASSERT_NE(mbcs, std::string::npos);
    std::copy_n("MODULE1", 7, records.begin() + static_cast<std::ptrdiff_t>(mbcs));
    // The length is explicit because the literal holds NUL bytes. The literal is split so that \0
    // followed by 2 is not read as one octal escape.
    const std::string wide("M\0o\0d\0u\0l\0e\0" "2\0", 14);
    const std::size_t unicode = text.find(wide);
    ASSERT_NE(unicode, std::string::npos);
    // The same 14 bytes in UTF-16, written over the Unicode name record.
    const std::string upper("M\0O\0D\0U\0L\0E\0" "1\0", 14);
    std::copy(upper.begin(), upper.end(), records.begin() + static_cast<std::ptrdiff_t>(unicode));
    // Compressed again so the reread sees the altered records.
    dir.data = Compress(records);

    VbaProject project = VbaProject::Read(Reopened(storage));
    ASSERT_EQ(project.ModuleCount(), 3u);
    EXPECT_EQ(project.ModuleName(1), "Module1");
    EXPECT_EQ(project.ModuleName(2), "MODULE1");
    // Lookup ignores case and returns the first match, index 1, for either spelling.
    EXPECT_EQ(project.FindModule("module1"), 1u);
    EXPECT_EQ(project.FindModule("MODULE1"), 1u);
    // The renamed record still reads its code from the Module2 stream.
    EXPECT_EQ(project.Code(2), "Sub Second()\r\nEnd Sub\r\n");
    const std::size_t added = project.AddStandardModule();
    // Module1 is taken in either case and Module2 by the remaining stream, so the new module gets
    // Module3.
    EXPECT_EQ(project.ModuleName(added), "Module3");
    project.SetCode(added, kMacro);
    project.WriteInto(storage);

    const VbaProject reread = VbaProject::Read(Reopened(storage));
    std::vector<std::string> names, codes;
    for (const Module& m : reread.Modules()) {
        names.push_back(m.name);
        codes.push_back(m.code);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ThisWorkbook", "Module1", "MODULE1", "Module3"}));
    EXPECT_EQ(codes, (std::vector<std::string>{"", "Sub First()\r\nEnd Sub\r\n", "Sub Second()\r\nEnd Sub\r\n", kMacro}));
}

// The code a project read gives, one module at a time and decoded anew, is the
// code Modules() fills in; a module whose code is set to what it was is not
// written again, and one left alone is in the written project byte for byte.
TEST(VbaProjectWriteTest, CodeAskedForIsTheCodeFilledIn) {
    for (const std::string& fixture : testing::ProjectFixtures()) {
        cfb::Entry storage = testing::LoadProjectStorage(fixture);
        storage.name = "Root Entry";
        // Two reads of one storage: lean is only queried through its per-module accessors, and
        // filled through Modules().
        VbaProject lean = VbaProject::Read(storage);
        if (lean.IsLocked()) continue;
        const VbaProject filled = VbaProject::Read(storage);
        const std::vector<Module>& modules = filled.Modules();
        ASSERT_EQ(lean.ModuleCount(), modules.size()) << fixture;
        for (std::size_t i = 0; i < modules.size(); ++i) {
            EXPECT_EQ(lean.Code(i), modules[i].code) << fixture << " " << modules[i].name;
            EXPECT_EQ(lean.ModuleName(i), modules[i].name) << fixture;
            EXPECT_EQ(lean.TypeOf(i), modules[i].type) << fixture;
            // No code has been set yet, so no module is marked to have its source written.
            EXPECT_FALSE(lean.WritesSource(i)) << fixture;
        }
        // Setting the code to the text it already has leaves the module unmarked.
        lean.SetCode(0, lean.Code(0));
        EXPECT_FALSE(lean.WritesSource(0)) << fixture;
        lean.SetCode(lean.AddStandardModule(), kMacro);
        lean.WriteInto(storage);
        const VbaProject written = VbaProject::Read(Reopened(storage));
        for (std::size_t i = 0; i < modules.size(); ++i)
            EXPECT_TRUE(filled.HoldsSourceAsRead(i, written, i)) << fixture << " " << modules[i].name;
        // The added module has no source as read, so there is nothing for it to match.
        EXPECT_FALSE(lean.HoldsSourceAsRead(modules.size(), written, modules.size())) << fixture;
    }
}

TEST(VbaProjectWriteTest, AddingInTwoSessionsAndTwoModulesInOne) {
    cfb::Entry storage = testing::LoadProjectStorage("with-vba-xls/12561-2.xls");
    storage.name = "Root Entry";
    VbaProject first = VbaProject::Read(storage);
    AddModuleWithCode(first, kMacro);
    first.WriteInto(storage);
    first.WriteInto(storage);  // a second save of the same session changes nothing more
    storage = Reopened(storage);

    VbaProject second = VbaProject::Read(storage);
    // Module1 from the first session is taken, so this addition gets Module2.
    EXPECT_EQ(second.Modules()[AddModuleWithCode(second, kMacro)].name, "Module2");
    const std::size_t third = AddModuleWithCode(second, "Sub Other()\r\nEnd Sub\r\n");
    // Adding to a module twice puts the later text before the first procedure.
    CodeModuleText text(second.Modules()[third].code);
    text.AddFromString("Sub Before()\r\nEnd Sub");
    second.Modules()[third].code = text.Code();
    second.WriteInto(storage);
    const VbaProject reread = VbaProject::Read(Reopened(storage));

    std::vector<std::string> names;
    for (const Module& m : reread.Modules()) names.push_back(m.name + ":" + std::to_string(ComponentTypeNumber(m.type)));
    EXPECT_EQ(names, (std::vector<std::string>{"Sheet1:100", "ThisWorkbook:100", "Module1:1", "Module2:1", "Module3:1"}));
    EXPECT_EQ(reread.Modules()[2].code, kMacro);
    EXPECT_EQ(reread.Modules()[3].code, kMacro);
    // The text from the second AddFromString call stands before Sub Other.
    EXPECT_EQ(reread.Modules()[4].code, "Sub Before()\r\nEnd Sub\r\nSub Other()\r\nEnd Sub\r\n");
    const std::string project = Text(storage.Find("PROJECT")->data);
    // The three Module lines stand together, in the order the modules were added.
    EXPECT_NE(project.find("Module=Module1\r\nModule=Module2\r\nModule=Module3\r\n"), std::string::npos) << project;
}

TEST(VbaProjectWriteTest, SourceIsStoredInTheProjectsCodePage) {
    struct Case {
        const char* fixture;
        std::string code;
    };
    // The fixtures' code pages, from the read test, are 932, 1251, 1255 and 10000, and each case's
    // code holds text outside ASCII.
    const Case cases[] = {
        {"with-vba-ooxml/issue281.xlsm", "Sub Hello()\r\n    MsgBox \"こんにちは\"\r\nEnd Sub\r\n"},
        {"with-vba-xls/39234.xls", "Sub Hello()\r\n    MsgBox \"Привет\"\r\nEnd Sub\r\n"},
        {"with-vba-xls/ex42570-20305.xls", "Sub Hello()\r\n    MsgBox \"שלום\"\r\nEnd Sub\r\n"},
        {"with-vba-xls/60273.xls", "Sub Hello()\r\n    ' Grüße\r\nEnd Sub\r\n"},
    };
    for (const Case& c : cases) {
        cfb::Entry storage = testing::LoadProjectStorage(c.fixture);
        VbaProject project = VbaProject::Read(storage);
        const std::size_t index = AddModuleWithCode(project, c.code);
        project.WriteInto(storage);
        // Read back straight from the storage, without a compound file round trip.
        EXPECT_EQ(VbaProject::Read(storage).Modules().back().code, c.code) << c.fixture;
        const std::string stored = Text(Decompress(storage.Find("VBA")->Find(project.Modules()[index].name)->data));
        // The code's UTF-8 bytes do not appear in the stored stream, so the source was converted
        // to the code page rather than copied.
        EXPECT_EQ(stored.find(c.code), std::string::npos) << c.fixture << ": stored as UTF-8";
    }
}

TEST(VbaProjectWriteTest, KeepsTheProjectStreamsOwnLineEnds) {
    cfb::Entry storage = testing::LoadProjectStorage("with-vba-xls/60273.xls");
    VbaProject project = VbaProject::Read(storage);
    AddModuleWithCode(project, kMacro);
    project.WriteInto(storage);
    const std::string text = Text(storage.Find("PROJECT")->data);
    // This fixture's PROJECT stream uses LF CR line ends, and the new line is written with them.
    EXPECT_NE(text.find("\n\rModule=Module2\n\r"), std::string::npos) << text;
    EXPECT_EQ(VbaProject::Read(storage).Modules().back().code, kMacro);
}

TEST(VbaProjectWriteTest, CodeTheCodePageCannotHoldLeavesTheStorageAsItWas) {
    const cfb::Entry original = testing::LoadProjectStorage("with-vba-xls/SimpleMacro.xls");
    VbaProject project = VbaProject::Read(original);
    AddModuleWithCode(project, "Sub Greet()\r\n    MsgBox \"Привет\"\r\nEnd Sub\r\n");
    cfb::Entry storage = original;
    try {
        project.WriteInto(storage);
        FAIL() << "wrote text that code page 1252 cannot hold";
    } catch (const Failure& failure) {
        // The message names the character that does not fit.
        EXPECT_NE(std::string(failure.what()).find("П"), std::string::npos) << failure.what();
    }
    // Compared through a full compound file write, so a partial change to any stream fails the
    // check.
    EXPECT_TRUE(cfb::WriteCompoundFile(storage) == cfb::WriteCompoundFile(original));
}

TEST(VbaProjectWriteTest, LockedProjectsRefuseNewModules) {
    for (const char* fixture : {"with-vba-xls/31749.xls", "with-vba-ooxml/form_pass_print.xlsm"}) {
        VbaProject project = VbaProject::Read(testing::LoadProjectStorage(fixture));
        try {
            project.AddStandardModule();
            ADD_FAILURE() << fixture;
        } catch (const Failure& failure) {
            // The refusal comes from AddStandardModule itself, before anything is written, and
            // carries the kProjectLocked number.
            EXPECT_EQ(failure.Number(), errors::kProjectLocked);
        }
    }
}

TEST(VbaProjectWriteTest, ChangingAnExistingModuleKeepsItsAttributes) {
    cfb::Entry storage = testing::LoadProjectStorage("with-vba-xls/SimpleMacro.xls");
    VbaProject project = VbaProject::Read(storage);
    // Module1 is this fixture's first module, and its code already holds Sub TestMacro.
    CodeModuleText text(project.Modules()[0].code);
    text.AddFromString("Sub First()\r\nEnd Sub");
    project.Modules()[0].code = text.Code();
    project.WriteInto(storage);

    const VbaProject reread = VbaProject::Read(storage);
    EXPECT_EQ(reread.Modules()[0].code, text.Code());
    const cfb::Entry& vba = *storage.Find("VBA");
    const std::string source = Text(Decompress(vba.Find("Module1")->data));
    // The VB_Name line still opens the stored source, with the new procedure right after it.
    EXPECT_EQ(source.find("Attribute VB_Name = \"Module1\"\r\nSub First()\r\n"), 0u) << source;
    // The existing procedure's own Attribute lines are written back after its Sub line, even
    // though the editor text never showed them.
    EXPECT_NE(source.find("Sub TestMacro()\r\nAttribute TestMacro.VB_"), std::string::npos) << source;
    // The rewritten stream holds only source, so its text offset becomes 0.
    EXPECT_EQ(ParseDir(Decompress(vba.Find("dir")->data)).modules[0].textOffset, 0u);
}

TEST(VbaProjectWriteTest, ASignatureIsDroppedWithTheChange) {
    cfb::Entry storage = testing::LoadProjectStorage("with-vba-xls/SimpleMacro.xls");
    cfb::Entry signature;
    // Split after \x05 so the hex escape does not take the D as another digit.
    signature.name = "\x05" "DigitalSignature";
    signature.data = {1, 2, 3};
    storage.children.push_back(signature);
    VbaProject project = VbaProject::Read(storage);
    // With this stream present, the project reports itself signed.
    EXPECT_TRUE(project.IsSigned());
    AddModuleWithCode(project, kMacro);
    project.WriteInto(storage);
    // Writing a change removes the signature stream from the outer storage.
    EXPECT_EQ(storage.Find("\x05" "DigitalSignature"), nullptr);
}

TEST(VbaProjectWriteTest, ANewProjectStorageReadsBackAndTakesModules) {
    // Sheet1 is given without a kind and Chart1 as a chart. Both come back as document modules
    // with empty code.
    cfb::Entry created = VbaProject::CreateStorage("ThisWorkbook", {{"Sheet1"}, {"Chart1", DocumentModule::Chart}}, 1252);
    created.name = "Root Entry";
    cfb::Entry storage = Reopened(created);
    VbaProject project = VbaProject::Read(storage);
    EXPECT_FALSE(project.IsLocked());
    EXPECT_FALSE(project.HoldsMacros());
    EXPECT_EQ(project.CodePage(), 1252);
    ASSERT_EQ(project.Modules().size(), 3u);
    EXPECT_EQ(project.Modules()[0].name, "ThisWorkbook");
    EXPECT_EQ(project.Modules()[2].name, "Chart1");
    for (const Module& m : project.Modules()) {
        EXPECT_EQ(m.type, ModuleType::Document);
        EXPECT_EQ(m.code, "");
    }
    // Each document module extends the class Excel gives its kind of document.
    const std::vector<std::pair<std::string, std::string>> bases = {
        {"ThisWorkbook", "0{00020819-0000-0000-C000-000000000046}"},
        {"Sheet1", "0{00020820-0000-0000-C000-000000000046}"},
        {"Chart1", "0{00020821-0000-0000-C000-000000000046}"},
    };
    for (const auto& [name, base] : bases) {
        const std::string source = Text(Decompress(storage.Find("VBA")->Find(name)->data));
        EXPECT_NE(source.find("Attribute VB_Base = \"" + base + "\"\r\n"), std::string::npos) << name;
    }
    EXPECT_NE(Text(storage.Find("PROJECT")->data).find("Document=Sheet1/&H00000000\r\n"), std::string::npos);
    // Every new project gets an identity of its own, a GUID in braces as Excel writes it.
    const std::regex id("^ID=\"\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\"\r\n");
    const std::string projectStream = Text(storage.Find("PROJECT")->data);
    EXPECT_TRUE(std::regex_search(projectStream, id)) << projectStream.substr(0, 60);
    // The first 42 characters are ID=" and the 38-character braced GUID, so two projects made one
    // after the other must get different identities.
    EXPECT_NE(projectStream.substr(0, 42),
              Text(VbaProject::CreateStorage("ThisWorkbook", {{"Sheet1"}}, 1252).Find("PROJECT")->data).substr(0, 42));

    AddModuleWithCode(project, kMacro);
    project.WriteInto(storage);
    const VbaProject reread = VbaProject::Read(Reopened(storage));
    // An empty new project holds no macros, and one added module is enough for it to report them.
    EXPECT_TRUE(reread.HoldsMacros());
    ASSERT_EQ(reread.Modules().size(), 4u);
    // The added module follows the three document modules and takes Module1.
    EXPECT_EQ(reread.Modules()[3].name, "Module1");
    EXPECT_EQ(reread.Modules()[3].code, kMacro);
}

TEST(VbaProjectWriteTest, NewProjectsInOtherCodePages) {
    const VbaProject russian =
        VbaProject::Read(VbaProject::CreateStorage("ЭтаКнига", {{"Лист1"}, {"Лист2"}}, 1251));
    EXPECT_EQ(russian.Modules()[1].name, "Лист1");
    // Cyrillic names need a code page that holds them, so under 1252 the same storage is refused.
    EXPECT_THROW(VbaProject::CreateStorage("ЭтаКнига", {{"Лист1"}}, 1252), Failure);
    // Names that differ only in case are refused, and so is an empty name.
    EXPECT_THROW(VbaProject::CreateStorage("ThisWorkbook", {{"Sheet1"}, {"SHEET1"}}, 1252), Failure);
    EXPECT_THROW(VbaProject::CreateStorage("ThisWorkbook", {{""}}, 1252), Failure);
}

// Code names a project is made for: what Excel accepts goes through, anything else
// is refused with a message that names it.
TEST(VbaProjectWriteTest, CodeNamesExcelWouldNotAcceptAreRefused) {
    const std::string longest(31, 'A');
    // 31 Cyrillic letters in 62 UTF-8 bytes are accepted while 32 are refused below, so the limit
    // of 31 counts characters.
    std::string longestCyrillic;  // 31 characters in 62 bytes
    for (int i = 0; i < 31; ++i) longestCyrillic += "Ж";
    // Words that only begin or end like a reserved word are names like any other.
    for (const std::string& good : {std::string("Sheet1"), std::string("ЭтаКнига"), std::string("Sheet_1_"), longest,
                                    longestCyrillic, std::string("Subtotal"), std::string("End1"),
                                    std::string("Dimensions"), std::string("Sheet_Sub"), std::string("Dates")}) {
        EXPECT_NO_THROW(VbaProject::CheckCodeName(good)) << good;
    }
    for (const std::string& bad : {longest + "B", std::string("1Sheet"), std::string("_Sheet"), std::string("Sheet 1"),
                                   std::string("Sheet-1"), std::string("Sheet.1"), std::string(""),
                                   std::string("Sheet\xFF"), std::string("Tab\t"),
                                   // reserved words of the language, in any case
                                   std::string("Sub"), std::string("end"), std::string("DIM"), std::string("Nothing"),
                                   std::string("Date"), std::string("Me"), std::string("VB_Name"),
                                   std::string("LongPtr"), std::string("Decimal")}) {
        try {
            VbaProject::CheckCodeName(bad);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const Failure& failure) {
            // The message must quote the refused name exactly.
            EXPECT_NE(std::string(failure.what()).find("\"" + bad + "\""), std::string::npos) << failure.what();
        }
    }
    // CreateStorage applies the same check to the document names and to the workbook's own name.
    EXPECT_THROW(VbaProject::CreateStorage("ThisWorkbook", {{longest + "B"}}, 1252), Failure);
    EXPECT_THROW(VbaProject::CreateStorage(longest + "B", {{"Sheet1"}}, 1252), Failure);
    EXPECT_THROW(VbaProject::CheckCodeName(longestCyrillic + "Ж"), Failure);
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
