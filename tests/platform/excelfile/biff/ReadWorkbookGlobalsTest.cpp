// Reading the globals of real workbooks, and refusing the ones we cannot change.
#include <gtest/gtest.h>

#include <optional>

#include "platform/Failure.h"
#include "platform/excelfile/biff/WorkbookStream.h"
#include "StreamHelpers.h"

namespace tolvarin::excelfile::biff {
namespace {

using testing::Fixture;
using testing::RecordBytes;
using testing::StreamOf;

// The values a fixture's sheet should read back as. The sheet type alone does not decide
// takesCodeName: the dialog sheet in BlankSheetTypes reads as type 0, like a worksheet, yet takes
// no code name.
struct ExpectedSheet {
    std::string name;
    std::string codeName;
    int sheetType;
    int hiddenState;
    bool takesCodeName;
};

// file is the fixture's path under the fixtures folder and also names the test case; codeName is
// empty for a workbook that has none.
struct ExpectedWorkbook {
    std::string file;
    std::string codeName;
    bool hasObProj;
    std::vector<ExpectedSheet> sheets;
};

// CTest and failures name the fixture, not the parameter's bytes.
void PrintTo(const ExpectedWorkbook& workbook, std::ostream* out) { *out << workbook.file; }

class ReadsRealWorkbooks : public ::testing::TestWithParam<ExpectedWorkbook> {};

// The stream is read a second time so that each sheet's streamPosition can be checked against the
// raw bytes, apart from what ReadWorkbookGlobals reports.
TEST_P(ReadsRealWorkbooks, NamesCodeNamesTypesAndHiddenStates) {
    const ExpectedWorkbook& expected = GetParam();
    const WorkbookInfo info = ReadWorkbookGlobals(StreamOf(expected.file));
    EXPECT_EQ(info.codeName, expected.codeName);
    EXPECT_EQ(info.hasObProj, expected.hasObProj);
    // ASSERT rather than EXPECT, because the loop below indexes expected.sheets by the read sheet
    // count.
    ASSERT_EQ(info.sheets.size(), expected.sheets.size());
    const std::vector<std::uint8_t> stream = StreamOf(expected.file);
    for (std::size_t i = 0; i < info.sheets.size(); ++i) {
        SCOPED_TRACE(expected.sheets[i].name);
        EXPECT_EQ(info.sheets[i].name, expected.sheets[i].name);
        EXPECT_EQ(info.sheets[i].codeName, expected.sheets[i].codeName);
        EXPECT_EQ(info.sheets[i].sheetType, expected.sheets[i].sheetType);
        EXPECT_EQ(info.sheets[i].hiddenState, expected.sheets[i].hiddenState);
        EXPECT_EQ(TakesCodeName(info.sheets[i]), expected.sheets[i].takesCodeName);
        // The sheet position leads to the sheet's BOF.
        EXPECT_EQ(testing::U16At(stream, info.sheets[i].streamPosition), 0x0809);
    }
}

// Test names come from FixtureTestName, so "with-vba-xls/31749.xls" runs as "31749_xls". In
// Test_git_issue_642, hidden state 1 is the hidden sheet and 2 the very hidden one. 60273 holds a
// sheet that takes a code name but has none.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ReadsRealWorkbooks,
    ::testing::Values(
        ExpectedWorkbook{"with-vba-xls/BlankSheetTypes.xls", "ThisWorkbook", true,
                         {{"Sheet1", "Sheet1", 0, 0, true},
                          {"Chart1", "Chart1", 2, 0, true},
                          {"Macro1", "", 1, 0, false},
                          {"Dialog1", "", 0, 0, false}}},
        // Code names in Cyrillic, a hidden and a very hidden sheet, and no ObProj
        // although the file holds a project.
        ExpectedWorkbook{"with-vba-xls/Test_git_issue_642.xls", "ЭтаКнига", false,
                         {{"List1", "Лист1", 0, 0, true},
                          {"List2", "Лист2", 0, 1, true},
                          {"List3", "Лист3", 0, 0, true},
                          {"List4", "Лист4", 0, 0, true},
                          {"List5", "Лист5", 0, 2, true},
                          {"List6", "Лист6", 0, 0, true},
                          {"List7", "Лист7", 0, 0, true}}},
        ExpectedWorkbook{"with-vba-xls/ex42570-20305.xls", "ThisWorkbook", true,
                         {{"Data", "Sheet1", 0, 0, true}, {"Chart", "Chart7", 2, 0, true}}},
        ExpectedWorkbook{"with-vba-xls/31749.xls", "UW_Workbook", true, {{"_Proj", "Proj_Template", 0, 0, true}}},
        ExpectedWorkbook{"with-vba-xls/60273.xls", "ThisWorkbook", true,
                         {{"1.3_General_Combined", "", 0, 0, true}}},
        ExpectedWorkbook{"no-vba/empty.xls", "", false,
                         {{"Лист1", "", 0, 0, true}, {"Лист2", "", 0, 0, true}, {"Лист3", "", 0, 0, true}}},
        ExpectedWorkbook{"no-vba/testEXCEL-charts.xls", "", false,
                         {{"charttabyodawg", "", 2, 0, true}, {"Sheet1", "", 0, 0, true}, {"Sheet2", "", 0, 0, true}}},
        ExpectedWorkbook{"no-vba/A4X_gnumeric.xls", "", false,
                         {{"Sheet1", "", 0, 0, true}, {"Sheet2", "", 0, 0, true}, {"Sheet3", "", 0, 0, true}}},
        ExpectedWorkbook{"no-vba/embedded-simple-2007.xla", "", false,
                         {{"Tabelle1", "", 0, 0, true}, {"Tabelle2", "", 0, 0, true}, {"Tabelle3", "", 0, 0, true}}},
        ExpectedWorkbook{"no-vba/testEXCEL_template.xlt", "", false, {{"Sheet1", "", 0, 0, true}}}),
    [](const ::testing::TestParamInfo<ExpectedWorkbook>& info) { return testing::FixtureTestName(info.param.file); });

TEST(ReadWorkbookGlobals, ReadsEveryBiff8Fixture) {
    // Each literal becomes a std::string, so rfind and the comparisons below work on it.
    for (const std::string file :
         {"with-vba-xls/12561-2.xls", "with-vba-xls/39234.xls", "with-vba-xls/44891.xls", "with-vba-xls/49931.xls",
          "with-vba-xls/59830.xls", "with-vba-xls/SimpleMacro.xls", "with-vba-xls/SquareMacro.xls",
          "no-vba/LONumbers.xls", "no-vba/Test_LotsOfSheets.xls"}) {
        SCOPED_TRACE(file);
        const WorkbookInfo info = ReadWorkbookGlobals(StreamOf(file));
        EXPECT_FALSE(info.sheets.empty());
        // rfind with position 0 is a prefix test. Every with-vba fixture here must have ObProj,
        // "ThisWorkbook" and a code name on each sheet, and every no-vba fixture none of these.
        const bool withProject = file.rfind("with-vba", 0) == 0;
        EXPECT_EQ(info.hasObProj, withProject);
        EXPECT_EQ(info.codeName, withProject ? "ThisWorkbook" : "");
        for (const SheetInfo& sheet : info.sheets) {
            EXPECT_FALSE(sheet.name.empty());
            EXPECT_EQ(sheet.codeName.empty(), !withProject);
        }
    }
    EXPECT_EQ(ReadWorkbookGlobals(StreamOf("no-vba/Test_LotsOfSheets.xls")).sheets.size(), 14u);
}

// The failure's kind and what it says went wrong.
struct Refusal {
    // Empty when ReadWorkbookGlobals returned normally.
    std::optional<FailureKind> kind;
    // The default text keeps a missed failure readable in the messages that print detail.
    std::string detail = "(no failure)";
};

// Catches only Failure, so any other exception still fails the test. A stream that reads without
// throwing gives the default Refusal.
Refusal FailureOf(const std::vector<std::uint8_t>& stream) {
    try {
        ReadWorkbookGlobals(stream);
    } catch (const Failure& failure) {
        return {failure.Kind(), failure.Detail()};
    }
    return {};
}

TEST(ReadWorkbookGlobals, EncryptedAndOldWorkbooksFailWithTheReason) {
    const Refusal encrypted = FailureOf(StreamOf("bad/password.xls"));
    EXPECT_EQ(encrypted.kind, FailureKind::Unsupported);
    EXPECT_EQ(encrypted.detail, "the workbook is encrypted (protected with a password to open)");
    // These are Excel 5/95 files, so their workbook data is in the "Book" stream rather than
    // "Workbook".
    for (const std::string file : {"bad/testEXCEL_95.xls", "bad/60284.xls"}) {
        const Refusal old = FailureOf(StreamOf(file, "Book"));
        EXPECT_EQ(old.kind, FailureKind::Unsupported) << file;
        EXPECT_EQ(old.detail,
                  "the workbook is in the Excel 5.0/95 format or older, which cannot hold a macro project "
                  "this program can change")
            << file;
    }
}

// A small sound stream to damage: globals with one sheet, then the sheet.
std::vector<std::uint8_t> Bof(std::uint16_t version, std::uint16_t kind) {
    // A BOF record of type 0x0809 with a 16-byte body: the version and kind as little-endian
    // words, then zeros. The whole record is 20 bytes. Kind 0x0005 opens the globals and 0x0010 a
    // worksheet.
    return RecordBytes(0x0809, {static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(version >> 8),
                                static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(kind >> 8), 0, 0, 0,
                                0, 0, 0, 0, 0, 0, 0, 0, 0});
}

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Body: the sheet's stream position as four little-endian bytes, two zero bytes, a one-byte
// character count, a zero flag byte, then the name's bytes. For "S" the whole record is 4 + 8 + 1
// = 13 bytes.
std::vector<std::uint8_t> BoundSheet(std::uint32_t position, const std::string& name) {
    std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(position), static_cast<std::uint8_t>(position >> 8),
                                      static_cast<std::uint8_t>(position >> 16),
                                      static_cast<std::uint8_t>(position >> 24), 0, 0,
                                      static_cast<std::uint8_t>(name.size()), 0};
    body.insert(body.end(), name.begin(), name.end());
    return RecordBytes(0x0085, body);
}

// Layout: globals BOF at 0 (20 bytes), BoundSheet at 20 (13 bytes), EOF at 33 (4 bytes), then the
// sheet BOF at 37 and its EOF.
std::vector<std::uint8_t> TinyWorkbook(std::uint32_t sheetPosition) {
    return Concat({Bof(0x0600, 0x0005), BoundSheet(sheetPosition, "S"), RecordBytes(0x000A, {}),
                   Bof(0x0600, 0x0010), RecordBytes(0x000A, {})});
}

TEST(ReadWorkbookGlobals, DamagedStreamsFailClearly) {
    // 37, the offset of the sheet BOF in TinyWorkbook.
    const std::uint32_t sheetAt = 20 + 13 + 4;
    // The sound stream must read before its damaged copies are tried, so each failure below comes
    // from the damage alone.
    ASSERT_EQ(ReadWorkbookGlobals(TinyWorkbook(sheetAt)).sheets.at(0).name, "S");

    std::vector<std::uint8_t> cutInRecord = TinyWorkbook(sheetAt);
    // The sheet BOF spans bytes 37 to 56. Cutting the stream at 47 leaves only 10 of its 20 bytes.
    cutInRecord.resize(sheetAt + 10);
    std::vector<std::uint8_t> longRecord = TinyWorkbook(sheetAt);
    // sheetAt + 2 is the low byte of the BOF's length word. It turns 16 into 0x00FF, far more than
    // the stream holds after it.
    longRecord[sheetAt + 2] = 0xFF;  // the sheet BOF claims more bytes than remain
    std::vector<std::uint8_t> noGlobalsEof = Concat({Bof(0x0600, 0x0005), BoundSheet(0, "S")});
    // The second BoundSheet pushes the sheet BOF to 20 + 13 + 13 + 4 = 50, which is sheetAt + 13.
    // Both records point there.
    std::vector<std::uint8_t> twoSheetsOnePlace =
        Concat({Bof(0x0600, 0x0005), BoundSheet(sheetAt + 13, "S"), BoundSheet(sheetAt + 13, "T"),
                RecordBytes(0x000A, {}), Bof(0x0600, 0x0010), RecordBytes(0x000A, {})});
    std::vector<std::uint8_t> nameTooLong = TinyWorkbook(sheetAt);
    // 20 + 4 + 6 is the character count byte of the BoundSheet. 200 far exceeds the single name
    // byte its record holds.
    nameTooLong[20 + 4 + 6] = 200;
    std::vector<std::uint8_t> deepNesting = Concat({Bof(0x0600, 0x0005), BoundSheet(sheetAt, "S"),
                                                    RecordBytes(0x000A, {})});
    // Twenty sheet BOFs follow the globals with no EOF at all. The first of them sits at sheetAt,
    // so the BoundSheet itself is sound.
    for (int i = 0; i < 20; ++i) deepNesting = Concat({deepNesting, Bof(0x0600, 0x0010)});

    // Each case names its damage for the failure message. "text renamed" does not begin with a
    // BOF. TinyWorkbook(20) points at the BoundSheet, and TinyWorkbook(0) at the globals' own BOF.
    const struct {
        const char* what;
        std::vector<std::uint8_t> stream;
    } cases[] = {
        {"empty", {}},
        {"text renamed", std::vector<std::uint8_t>(68, 'A')},
        {"sheet outside the stream", TinyWorkbook(5000)},
        {"sheet pointing into the globals", TinyWorkbook(20)},
        {"sheet pointing at the globals BOF", TinyWorkbook(0)},
        {"cut in the middle of a record", cutInRecord},
        {"record longer than the stream", longRecord},
        {"globals without EOF", noGlobalsEof},
        {"two sheets at one place", twoSheetsOnePlace},
        {"sheet name longer than its record", nameTooLong},
        {"no sheets", Concat({Bof(0x0600, 0x0005), RecordBytes(0x000A, {})})},
        {"starts with a sheet", Concat({Bof(0x0600, 0x0010), RecordBytes(0x000A, {})})},
        {"nested without end", deepNesting},
    };
    for (const auto& c : cases) {
        const Refusal refusal = FailureOf(c.stream);
        EXPECT_EQ(refusal.kind, FailureKind::Damaged) << c.what << ": " << refusal.detail;
        // The detail must start with the fixed prefix; rfind at position 0 tests exactly that.
        EXPECT_EQ(refusal.detail.rfind("the workbook is damaged: ", 0), 0u) << c.what << ": " << refusal.detail;
    }
}

// CodeName body: a two-byte count of 5, flag 0 for one-byte characters, then "Ab". The CONTINUE
// opens with flag 1, so 'c', U+0436 and 'd' follow as two-byte little-endian characters, making
// five in all: "Abcжd".
TEST(ReadWorkbookGlobals, NamesSplitByContinueRecordsAreJoined) {
    // A CodeName whose characters run on in a CONTINUE that switches to two-byte characters.
    const std::vector<std::uint8_t> codeName = RecordBytes(0x01BA, {5, 0, 0, 'A', 'b'});
    const std::vector<std::uint8_t> continued = RecordBytes(0x003C, {1, 'c', 0, 0x36, 0x04, 'd', 0});
    const std::vector<std::uint8_t> globalsHead = Concat({Bof(0x0600, 0x0005), codeName, continued});
    // As in TinyWorkbook: the BoundSheet (13) and EOF (4) come after the head, so the sheet BOF
    // starts there.
    const auto sheetAt = static_cast<std::uint32_t>(globalsHead.size() + 13 + 4);
    const std::vector<std::uint8_t> stream = Concat({globalsHead, BoundSheet(sheetAt, "S"), RecordBytes(0x000A, {}),
                                                     Bof(0x0600, 0x0010), RecordBytes(0x000A, {})});
    EXPECT_EQ(ReadWorkbookGlobals(stream).codeName, "Abcжd");
}

}  // namespace
}  // namespace tolvarin::excelfile::biff
