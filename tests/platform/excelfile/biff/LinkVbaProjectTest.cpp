// Tying a project into real workbooks: the code names read back, every original
// record is still there in order, and every stream position still finds its record.
#include <gtest/gtest.h>

#include "platform/Failure.h"
#include "platform/excelfile/biff/WorkbookStream.h"
#include "StreamHelpers.h"

namespace tolvarin::excelfile::biff {
namespace {

using testing::AllRecords;
using testing::RawRecord;
using testing::RecordHolding;
using testing::StreamOf;
using testing::U16At;
using testing::U32At;

constexpr std::uint16_t kBoundSheet8 = 0x0085, kIndex = 0x020B, kExtSst = 0x00FF, kObProj = 0x00D3,
                        kCodeName = 0x01BA, kObNoMacros = 0x01BD;

std::vector<std::string> SheetCodeNames(const WorkbookInfo& info) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < info.sheets.size(); ++i) names.push_back("Sheet" + std::to_string(i + 1));
    return names;
}

// Every absolute position the stream holds, where it is held (stream position of
// the field) and its value.
struct HeldPosition {
    std::size_t field;
    std::uint32_t value;
};

std::vector<HeldPosition> HeldPositions(const std::vector<RawRecord>& records) {
    std::vector<HeldPosition> held;
    for (const RawRecord& r : records) {
        const std::size_t body = r.offset + 4;
        if (r.type == kBoundSheet8) held.push_back({body, U32At(r.body, 0)});
        if (r.type == kIndex) {
            for (std::size_t f = 12; f + 4 <= r.body.size(); f += 4) held.push_back({body + f, U32At(r.body, f)});
        }
        if (r.type == kExtSst) {
            for (std::size_t f = 2; f + 8 <= r.body.size(); f += 8) held.push_back({body + f, U32At(r.body, f)});
        }
    }
    return held;
}

class LinksIntoWorkbook : public ::testing::TestWithParam<std::string> {};

TEST_P(LinksIntoWorkbook, CodeNamesReadBackAndEverythingElseKeepsItsPlace) {
    const std::vector<std::uint8_t> original = StreamOf(GetParam());
    const WorkbookInfo before = ReadWorkbookGlobals(original);
    ASSERT_FALSE(before.hasObProj);
    const std::vector<std::string> codeNames = SheetCodeNames(before);
    const std::vector<std::uint8_t> linked = LinkVbaProject(original, "ThisWorkbook", codeNames);

    const WorkbookInfo after = ReadWorkbookGlobals(linked);
    EXPECT_TRUE(after.hasObProj);
    EXPECT_EQ(after.codeName, "ThisWorkbook");
    ASSERT_EQ(after.sheets.size(), before.sheets.size());
    std::size_t sheetCodeNames = 0;
    for (std::size_t i = 0; i < after.sheets.size(); ++i) {
        EXPECT_EQ(after.sheets[i].name, before.sheets[i].name);
        EXPECT_EQ(after.sheets[i].hiddenState, before.sheets[i].hiddenState);
        EXPECT_EQ(after.sheets[i].codeName, TakesCodeName(before.sheets[i]) ? codeNames[i] : "");
        sheetCodeNames += TakesCodeName(before.sheets[i]) ? 1 : 0;
    }

    // The original records in their order, with only ObProj and CodeName records
    // between them; only the position fields of three record types differ.
    const std::vector<RawRecord> was = AllRecords(original);
    const std::vector<RawRecord> now = AllRecords(linked);
    ASSERT_EQ(now.size(), was.size() + 2 + sheetCodeNames);
    std::vector<long> nowIndexOf(was.size(), -1);
    std::size_t w = 0;
    for (std::size_t n = 0; n < now.size(); ++n) {
        if (w < was.size() && now[n].type == was[w].type && now[n].body.size() == was[w].body.size() &&
            (now[n].body == was[w].body || now[n].type == kBoundSheet8 || now[n].type == kIndex ||
             now[n].type == kExtSst)) {
            nowIndexOf[w++] = static_cast<long>(n);
        } else {
            EXPECT_TRUE(now[n].type == kObProj || now[n].type == kCodeName) << "record " << n << " at " << now[n].offset;
        }
    }
    ASSERT_EQ(w, was.size());
    const std::size_t lastRecordEnd = was.back().offset + 4 + was.back().body.size();
    EXPECT_TRUE(std::equal(original.begin() + lastRecordEnd, original.end(), linked.end() - (original.size() - lastRecordEnd)));

    // Each held position points into the same record, at the same distance from its start.
    const std::vector<HeldPosition> wasHeld = HeldPositions(was);
    const std::vector<HeldPosition> nowHeld = HeldPositions(now);
    ASSERT_EQ(nowHeld.size(), wasHeld.size());
    ASSERT_FALSE(wasHeld.empty());
    for (std::size_t i = 0; i < wasHeld.size(); ++i) {
        const long target = RecordHolding(was, wasHeld[i].value);
        ASSERT_GE(target, 0) << "position " << wasHeld[i].value;
        const RawRecord& moved = now[nowIndexOf[target]];
        EXPECT_EQ(nowHeld[i].value, moved.offset + (wasHeld[i].value - was[target].offset));
        EXPECT_EQ(moved.type, was[target].type);
    }
    // And they point at what the format says: BOFs, DBCells, shared strings.
    for (const SheetInfo& sheet : after.sheets) EXPECT_EQ(U16At(linked, sheet.streamPosition), 0x0809);
    for (const RawRecord& r : now) {
        for (std::size_t f = 16; r.type == kIndex && f + 4 <= r.body.size(); f += 4) {
            EXPECT_EQ(U16At(linked, U32At(r.body, f)), 0x00D7);
        }
        for (std::size_t f = 2; r.type == kExtSst && f + 8 <= r.body.size(); f += 8) {
            const long holder = RecordHolding(now, U32At(r.body, f));
            ASSERT_GE(holder, 0);
            EXPECT_TRUE(now[holder].type == 0x00FC || now[holder].type == 0x003C);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LinksIntoWorkbook,
                         ::testing::Values("no-vba/empty.xls", "no-vba/A4X_gnumeric.xls", "no-vba/LONumbers.xls",
                                           "no-vba/Test_LotsOfSheets.xls", "no-vba/testEXCEL-charts.xls",
                                           "no-vba/testEXCEL_template.xlt", "no-vba/embedded-simple-2007.xla"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return testing::FixtureTestName(info.param);
                         });

std::vector<std::uint16_t> TypesAround(const std::vector<RawRecord>& records, std::uint16_t type, std::size_t which,
                                       int before, int after) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].type != type || seen++ != which) continue;
        std::vector<std::uint16_t> types;
        for (long k = static_cast<long>(i) - before; k <= static_cast<long>(i) + after; ++k) {
            types.push_back(k >= 0 && k < static_cast<long>(records.size()) ? records[k].type : 0);
        }
        return types;
    }
    return {};
}

TEST(LinkVbaProject, PutsTheRecordsWhereExcelWritesThem) {
    // empty.xls was saved by Excel; Excel writes a macro workbook's globals as
    // ... RRTabId ObProj CodeName BuiltInFnGroupCount ... and ends each worksheet
    // with ... Selection CodeName FeatHdr EOF.
    const std::vector<std::uint8_t> linked =
        LinkVbaProject(StreamOf("no-vba/empty.xls"), "ThisWorkbook", {"Sheet1", "Sheet2", "Sheet3"});
    const std::vector<RawRecord> records = AllRecords(linked);
    EXPECT_EQ(TypesAround(records, kObProj, 0, 1, 2), (std::vector<std::uint16_t>{0x013D, kObProj, kCodeName, 0x009C}));
    for (std::size_t sheet = 1; sheet <= 3; ++sheet) {
        EXPECT_EQ(TypesAround(records, kCodeName, sheet, 1, 2),
                  (std::vector<std::uint16_t>{0x001D, kCodeName, 0x0867, 0x000A}));
    }
    // A chart sheet's CodeName follows its window records, last before the EOF.
    const std::vector<RawRecord> charts =
        AllRecords(LinkVbaProject(StreamOf("no-vba/testEXCEL-charts.xls"), "", {"Chart1", "", ""}));
    EXPECT_EQ(TypesAround(charts, kCodeName, 0, 1, 2), (std::vector<std::uint16_t>{0x00A0, kCodeName, 0x000A, 0x0809}));
    // A code name Latin-1 cannot hold is written in two-byte characters.
    const std::vector<std::uint8_t> cyrillic = LinkVbaProject(StreamOf("no-vba/empty.xls"), "ЭтаКнига", {"Лист1", "", ""});
    const WorkbookInfo info = ReadWorkbookGlobals(cyrillic);
    EXPECT_EQ(info.codeName, "ЭтаКнига");
    EXPECT_EQ(info.sheets[0].codeName, "Лист1");
    EXPECT_EQ(info.sheets[1].codeName, "");
}

TEST(LinkVbaProject, AddsOnlyWhatIsMissing) {
    // Everything there already: the stream comes back as it was.
    const std::vector<std::uint8_t> complete = StreamOf("with-vba-xls/SimpleMacro.xls");
    EXPECT_EQ(LinkVbaProject(complete, "Other", {"A", "B", "C"}), complete);
    // Linking twice changes nothing the second time.
    const std::vector<std::uint8_t> once = LinkVbaProject(StreamOf("no-vba/testEXCEL-charts.xls"), "ThisWorkbook",
                                                          {"Chart1", "Sheet1", "Sheet2"});
    EXPECT_EQ(LinkVbaProject(once, "ThisWorkbook", {"Chart1", "Sheet1", "Sheet2"}), once);
    // A project without ObProj (Test_git_issue_642) gains only the ObProj; one whose
    // sheet lacks a code name (60273) gains only that.
    const std::vector<std::uint8_t> noObProj = StreamOf("with-vba-xls/Test_git_issue_642.xls");
    const std::vector<std::uint8_t> withObProj =
        LinkVbaProject(noObProj, "X", std::vector<std::string>(7, "Y"));
    EXPECT_EQ(withObProj.size(), noObProj.size() + 4);
    EXPECT_TRUE(ReadWorkbookGlobals(withObProj).hasObProj);
    EXPECT_EQ(ReadWorkbookGlobals(withObProj).sheets[4].codeName, "Лист5");
    const std::vector<std::uint8_t> sheetless = StreamOf("with-vba-xls/60273.xls");
    const WorkbookInfo linked = ReadWorkbookGlobals(LinkVbaProject(sheetless, "X", {"Sheet1"}));
    EXPECT_EQ(linked.codeName, "ThisWorkbook");
    EXPECT_EQ(linked.sheets[0].codeName, "Sheet1");
    // Macro and dialog sheets take no code name even when one is given.
    const std::vector<std::uint8_t> kinds = StreamOf("with-vba-xls/BlankSheetTypes.xls");
    EXPECT_EQ(LinkVbaProject(kinds, "X", {"A", "B", "Macro1", "Dialog1"}), kinds);
}

// 12561-2.xls was saved by Excel with a project of empty document modules, and so
// with ObNoMacros. Once the project holds macros the record goes, and every position
// after it moves back by its four bytes onto the record it pointed at.
TEST(LinkVbaProject, ObNoMacrosGoesOnceTheProjectHoldsMacros) {
    const std::vector<std::uint8_t> original = StreamOf("with-vba-xls/12561-2.xls");
    ASSERT_TRUE(ReadWorkbookGlobals(original).hasObNoMacros);
    EXPECT_EQ(LinkVbaProject(original, "ThisWorkbook", {"Sheet1"}, false), original);
    const std::vector<std::uint8_t> linked = LinkVbaProject(original, "ThisWorkbook", {"Sheet1"}, true);
    ASSERT_EQ(linked.size(), original.size() - 4);
    EXPECT_FALSE(ReadWorkbookGlobals(linked).hasObNoMacros);
    EXPECT_TRUE(ReadWorkbookGlobals(linked).hasObProj);

    const std::vector<RawRecord> was = AllRecords(original);
    const std::vector<RawRecord> now = AllRecords(linked);
    std::vector<long> nowIndexOf(was.size(), -1);
    std::size_t n = 0;
    for (std::size_t w = 0; w < was.size(); ++w) {
        if (was[w].type == kObNoMacros) continue;
        ASSERT_LT(n, now.size());
        EXPECT_EQ(now[n].type, was[w].type) << "record " << w;
        nowIndexOf[w] = static_cast<long>(n++);
    }
    EXPECT_EQ(n, now.size());
    const std::vector<HeldPosition> wasHeld = HeldPositions(was);
    const std::vector<HeldPosition> nowHeld = HeldPositions(now);
    ASSERT_EQ(nowHeld.size(), wasHeld.size());
    ASSERT_GT(wasHeld.size(), 2u) << "the fixture should hold index and shared-string positions";
    for (std::size_t i = 0; i < wasHeld.size(); ++i) {
        const long target = RecordHolding(was, wasHeld[i].value);
        ASSERT_GE(target, 0);
        const RawRecord& moved = now[nowIndexOf[target]];
        EXPECT_EQ(nowHeld[i].value, moved.offset + (wasHeld[i].value - was[target].offset));
        EXPECT_EQ(nowHeld[i].value + 4, wasHeld[i].value);
    }
}

TEST(LinkVbaProject, RefusesWhatItCannotLink) {
    const std::vector<std::uint8_t> stream = StreamOf("no-vba/empty.xls");
    EXPECT_THROW(LinkVbaProject(stream, "ThisWorkbook", {"Sheet1"}), Failure);
    EXPECT_THROW(LinkVbaProject(stream, "ThisWorkbook", {"Sheet1", "Sheet2", std::string("\xC3\x28", 2)}), Failure);
    EXPECT_THROW(LinkVbaProject(StreamOf("bad/password.xls"), "ThisWorkbook", {"Sheet1", "Sheet2", "Sheet3"}), Failure);
}

}  // namespace
}  // namespace tolvarin::excelfile::biff
