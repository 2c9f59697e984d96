#include "platform/excelfile/vba/SourceGrammar.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace tolvarin::excelfile::vba {
namespace {

using Words = std::vector<std::vector<std::string>>;

TEST(SourceGrammarTest, LinesEndAtCrLfLoneCrAndLoneLf) {
    EXPECT_EQ(SplitLines(""), std::vector<std::string>{});
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), std::vector<std::string>{"a"});
    EXPECT_EQ(SplitLines("a\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(SplitLines("\r\r"), (std::vector<std::string>{"", ""}));
}

TEST(SourceGrammarTest, AttributeLinesAndExportHeaders) {
    for (const char* line : {"Attribute VB_Name = \"Module1\"", "attribute\tItem.VB_UserMemId = 0", "ATTRIBUTE x"})
        EXPECT_TRUE(IsAttributeLine(line)) << line;
    for (const char* line : {"Attribute", "Attributes = 1", " Attribute VB_Name = \"M\"", "' Attribute x", ""})
        EXPECT_FALSE(IsAttributeLine(line)) << line;
    EXPECT_EQ(AttributeName("Attribute VB_Name = \"Module1\""), "VB_Name");
    EXPECT_EQ(AttributeName("attribute\tItem.VB_UserMemId=0"), "Item.VB_UserMemId");
    EXPECT_EQ(AttributeName("Attribute VB_Base\r\n"), "VB_Base");
    EXPECT_EQ(AttributeName("' Attribute VB_Name = \"M\""), "");

    for (const char* line : {"VERSION 1.0 CLASS", "VERSION 5.00", "version  1.0 CLASS"})
        EXPECT_TRUE(IsExportVersionHeader(line)) << line;
    for (const char* line : {"Version = 2", "VERSION", "VersionCheck 1", "Attribute VB_Name = \"VERSION 1\""})
        EXPECT_FALSE(IsExportVersionHeader(line)) << line;
}

TEST(SourceGrammarTest, ContinuationsJoinPhysicalLines) {
    EXPECT_TRUE(ContinuesOnNextLine("Sub A(x, _"));
    EXPECT_TRUE(ContinuesOnNextLine("Sub A(x, _  \t"));
    EXPECT_FALSE(ContinuesOnNextLine("x = a_"));
    EXPECT_FALSE(ContinuesOnNextLine("_"));
    const auto logical = JoinContinuations({"Sub A(x, _", "  y)", "End Sub _"});
    ASSERT_EQ(logical.size(), 2u);
    EXPECT_EQ(logical[0].first, 1);
    EXPECT_EQ(logical[0].last, 2);
    EXPECT_EQ(logical[0].text, "Sub A(x,    y)");
    // A continuation on the last line has nothing to join.
    EXPECT_EQ(logical[1].first, 3);
    EXPECT_EQ(logical[1].last, 3);
}

TEST(SourceGrammarTest, StatementsSplitAtColonsOutsideStringsDatesAndComments) {
    struct Case {
        const char* line;
        Words words;
    };
    const Case cases[] = {
        {"Sub A(): MsgBox \"a:b\": End Sub", {{"Sub", "A"}, {"MsgBox"}, {"End", "Sub"}}},
        {"10 End Sub", {{"10", "End", "Sub"}}},
        {"End Sub: ' done: End Sub", {{"End", "Sub"}, {}}},
        {"x = #1/2/2003 10:00:00 AM#: End Sub", {{"x"}, {"End", "Sub"}}},
        {"Rem End Sub", {{}}},
        {"#If VBA7 Then", {{}}},
        {"Label1:", {{"Label1"}, {}}},
        {"Sub Größe(): End Sub", {{"Sub", "Größe"}, {"End", "Sub"}}},
        {"s = \"He said \"\"End Sub\"\"\": End Sub", {{"s"}, {"End", "Sub"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(StatementWords(c.line), c.words) << c.line;
}

TEST(SourceGrammarTest, DeclarationsAndEndStatements) {
    struct Case {
        std::vector<std::string> words;
        std::optional<std::pair<std::string, int>> declares;
        bool ends;
    };
    const Case cases[] = {
        {{"Sub", "A"}, std::pair<std::string, int>{"A", 0}, false},
        {{"Public", "Static", "Function", "F"}, std::pair<std::string, int>{"F", 0}, false},
        {{"Friend", "Property", "Let", "P"}, std::pair<std::string, int>{"P", 1}, false},
        {{"property", "set", "P"}, std::pair<std::string, int>{"P", 2}, false},
        {{"Private", "Property", "Get", "P"}, std::pair<std::string, int>{"P", 3}, false},
        {{"20", "Sub", "N"}, std::pair<std::string, int>{"N", 0}, false},
        {{"Private", "Declare", "PtrSafe", "Sub", "Sleep"}, std::nullopt, false},
        {{"Property"}, std::nullopt, false},
        {{"Sub"}, std::nullopt, false},
        {{"End", "Sub"}, std::nullopt, true},
        {{"end", "property"}, std::nullopt, true},
        {{"10", "End", "Function"}, std::nullopt, true},
        {{"End", "If"}, std::nullopt, false},
        {{"End"}, std::nullopt, false},
        {{"Exit", "Sub"}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto declared = DeclaredProcedure(c.words);
        ASSERT_EQ(declared.has_value(), c.declares.has_value()) << ::testing::PrintToString(c.words);
        if (declared) {
            EXPECT_EQ(declared->name, c.declares->first);
            EXPECT_EQ(declared->kind, c.declares->second);
        }
        EXPECT_EQ(EndsProcedure(c.words), c.ends) << ::testing::PrintToString(c.words);
    }
}

TEST(SourceGrammarTest, OutlineKeepsTheEndStatementApartFromTheLinesAfterIt) {
    const ModuleOutline outline = OutlineModule(
        {"Option Explicit", "' about A", "Sub A(): End Sub", "", "Sub B()", "End Sub ' b", "' after", ""});
    EXPECT_EQ(outline.declarationLines, 1);
    ASSERT_EQ(outline.procedures.size(), 2u);
    const ProcedureSpan& a = outline.procedures[0];
    EXPECT_EQ(std::tie(a.name, a.kind, a.startLine, a.bodyLine, a.endStatementLine, a.lastLine),
              std::make_tuple(std::string("A"), 0, 2L, 3L, 3L, 3L));
    const ProcedureSpan& b = outline.procedures[1];
    EXPECT_EQ(std::tie(b.name, b.startLine, b.bodyLine, b.endStatementLine, b.lastLine),
              std::make_tuple(std::string("B"), 4L, 5L, 6L, 8L));
}

TEST(SourceGrammarTest, ThroughEndStatementCutsWhatFollowsTheEnd) {
    EXPECT_EQ(ThroughEndStatement("Sub A()\r\nEnd Sub\r\n' next\r\n"), "Sub A()\r\nEnd Sub");
    EXPECT_EQ(ThroughEndStatement("Sub A(): End Sub\r\nSub B()"), "Sub A(): End Sub");
    EXPECT_EQ(ThroughEndStatement("Sub A()\r\n  x = 1"), "Sub A()\r\n  x = 1");
    EXPECT_EQ(ThroughEndStatement("Sub A()\r\n10 End Sub: ' done\r\n"), "Sub A()\r\n10 End Sub: ' done");
    EXPECT_EQ(ThroughEndStatement("no procedure"), "no procedure");
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
