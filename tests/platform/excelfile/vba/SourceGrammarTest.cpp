#include "platform/excelfile/vba/SourceGrammar.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace tolvarin::excelfile::vba {
namespace {

using Words = std::vector<std::vector<std::string>>;

// CRLF ends one line, and a lone CR or lone LF each end a line. A final line end adds no empty
// line, so "a\n\r\n" gives "a" and then "" (LF ends "a", then CRLF ends an empty line). Empty
// input gives no lines.
TEST(SourceGrammarTest, LinesEndAtCrLfLoneCrAndLoneLf) {
    EXPECT_EQ(SplitLines(""), std::vector<std::string>{});
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\r\n"), std::vector<std::string>{"a"});
    EXPECT_EQ(SplitLines("a\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(SplitLines("\r\r"), (std::vector<std::string>{"", ""}));
}

// An attribute line starts with the word Attribute, in any case, at column 1, followed by a space
// or tab and something after it. A bare "Attribute", "Attributes", leading whitespace and a
// comment do not count.
TEST(SourceGrammarTest, AttributeLinesAndExportHeaders) {
    for (const char* line : {"Attribute VB_Name = \"Module1\"", "attribute\tItem.VB_UserMemId = 0", "ATTRIBUTE x"})
        EXPECT_TRUE(IsAttributeLine(line)) << line;
    for (const char* line : {"Attribute", "Attributes = 1", " Attribute VB_Name = \"M\"", "' Attribute x", ""})
        EXPECT_FALSE(IsAttributeLine(line)) << line;
    // The name runs until a space, "=" or the line end, and dotted names stay whole, so
    // "Item.VB_UserMemId=0" gives "Item.VB_UserMemId". A line that is not an attribute line gives
    // "".
    EXPECT_EQ(AttributeName("Attribute VB_Name = \"Module1\""), "VB_Name");
    EXPECT_EQ(AttributeName("attribute\tItem.VB_UserMemId=0"), "Item.VB_UserMemId");
    EXPECT_EQ(AttributeName("Attribute VB_Base\r\n"), "VB_Base");
    EXPECT_EQ(AttributeName("' Attribute VB_Name = \"M\""), "");

    // VERSION, in any case, followed by whitespace and more text. "Version = 2", a bare VERSION
    // and a longer word do not count.
    for (const char* line : {"VERSION 1.0 CLASS", "VERSION 5.00", "version  1.0 CLASS"})
        EXPECT_TRUE(IsExportVersionHeader(line)) << line;
    for (const char* line : {"Version = 2", "VERSION", "VersionCheck 1", "Attribute VB_Name = \"VERSION 1\""})
        EXPECT_FALSE(IsExportVersionHeader(line)) << line;
}

// A line continues only if it ends in a space and underscore, with trailing whitespace allowed.
// "a_" is part of a word, and a lone "_" has no space before it.
TEST(SourceGrammarTest, ContinuationsJoinPhysicalLines) {
    EXPECT_TRUE(ContinuesOnNextLine("Sub A(x, _"));
    EXPECT_TRUE(ContinuesOnNextLine("Sub A(x, _  \t"));
    EXPECT_FALSE(ContinuesOnNextLine("x = a_"));
    EXPECT_FALSE(ContinuesOnNextLine("_"));
    // first and last are 1-based physical line numbers. The underscore becomes a space, so "Sub
    // A(x, _" plus "  y)" gives "Sub A(x," followed by four spaces and "y)".
    const auto logical = JoinContinuations({"Sub A(x, _", "  y)", "End Sub _"});
    ASSERT_EQ(logical.size(), 2u);
    EXPECT_EQ(logical[0].first, 1);
    EXPECT_EQ(logical[0].last, 2);
    EXPECT_EQ(logical[0].text, "Sub A(x,    y)");
    // A continuation on the last line has nothing to join.
    EXPECT_EQ(logical[1].first, 3);
    EXPECT_EQ(logical[1].last, 3);
}

// Gives one word list per colon-separated statement. Strings, #...# dates and comments yield no
// words and split nothing, and punctuation and operators yield none either. A leading line number
// counts as a word. A statement that is only a comment, Rem or a directive gives an empty list,
// and a label's colon leaves an empty statement after it.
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
    // Letters outside ASCII belong to identifiers, and doubled quotes stay inside the string.
    for (const Case& c : cases) EXPECT_EQ(StatementWords(c.line), c.words) << c.line;
}

// Modifiers and a leading line number are skipped, and the keywords match in any case. Kind 0 is
// Sub or Function, while Property Let, Set and Get give 1, 2 and 3. A Declare statement, or a
// keyword with no name after it, declares nothing. Only End followed by Sub, Function or Property
// ends a procedure; End If, a bare End and Exit Sub do not.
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

// Line numbers are 1-based. Lines before a procedure (its comment, the blank line) start it, so A
// starts at 2 and B at 4. Lines after the last end statement extend B's lastLine to 8, while
// endStatementLine stays 6. declarationLines covers only Option Explicit.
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

// Keeps the text through the end of the line holding the end statement, including anything after
// the end on that line, and drops that line's CRLF and everything after. Without an end statement
// the whole text is returned.
TEST(SourceGrammarTest, ThroughEndStatementCutsWhatFollowsTheEnd) {
    EXPECT_EQ(ThroughEndStatement("Sub A()\r\nEnd Sub\r\n' next\r\n"), "Sub A()\r\nEnd Sub");
    EXPECT_EQ(ThroughEndStatement("Sub A(): End Sub\r\nSub B()"), "Sub A(): End Sub");
    EXPECT_EQ(ThroughEndStatement("Sub A()\r\n  x = 1"), "Sub A()\r\n  x = 1");
    EXPECT_EQ(ThroughEndStatement("Sub A()\r\n10 End Sub: ' done\r\n"), "Sub A()\r\n10 End Sub: ' done");
    EXPECT_EQ(ThroughEndStatement("no procedure"), "no procedure");
}

// The directive may be indented, may have spaces after "#" and may use any case. The condition is
// the trimmed text between If or ElseIf and Then, or up to a comment or the line end when Then is
// missing. A "Then" inside a string does not end it. Else, End If, EndIf and Const give an empty
// condition.
TEST(SourceGrammarTest, ConditionalDirectivesAndConstantConditions) {
    struct Case {
        const char* line;
        std::optional<DirectiveKind> kind;
        const char* condition;
    };
    const Case cases[] = {
        {"#If VBA7 Then", DirectiveKind::If, "VBA7"},
        {"  \t#if  Win64  then ' 64-bit", DirectiveKind::If, "Win64"},
        {"#If VBA7 And Not Mac Then", DirectiveKind::If, "VBA7 And Not Mac"},
        {"#If Name = \"Then\" Then", DirectiveKind::If, "Name = \"Then\""},
        {"#If False", DirectiveKind::If, "False"},
        {"#ElseIf Mac Then", DirectiveKind::ElseIf, "Mac"},
        {"# Else ' 32-bit", DirectiveKind::Else, ""},
        {"#End If", DirectiveKind::EndIf, ""},
        {"  #end  if ' VBA7", DirectiveKind::EndIf, ""},
        {"#EndIf", DirectiveKind::EndIf, ""},
        {"#Const Debugging = 0", DirectiveKind::Const, ""},
        {"#Iffy Then", std::nullopt, ""},
        {"#End Sub", std::nullopt, ""},
        {"' #If False Then", std::nullopt, ""},
        {"x = #1/2/2003#", std::nullopt, ""},
        {"If x Then", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto directive = ConditionalDirective(c.line);
        ASSERT_EQ(directive.has_value(), c.kind.has_value()) << c.line;
        if (!directive) continue;
        EXPECT_EQ(directive->kind, *c.kind) << c.line;
        EXPECT_EQ(directive->condition, c.condition) << c.line;
    }

    // False, or a signed integer equal to zero with spaces or leading zeros, reads as False. True,
    // or any nonzero integer, reads as True. Expressions, parentheses, empty text, a lone sign,
    // longer words and decimals all give Unknown.
    for (const char* condition : {"False", "false", " 0 ", "00", "-0"})
        EXPECT_EQ(ConstantValue(condition), ConstantCondition::False) << condition;
    for (const char* condition : {"True", "TRUE", "1", "-1", "+2"})
        EXPECT_EQ(ConstantValue(condition), ConstantCondition::True) << condition;
    for (const char* condition : {"VBA7", "Not True", "0 And VBA7", "(False)", "", "-", "Falsehood", "1.5"})
        EXPECT_EQ(ConstantValue(condition), ConstantCondition::Unknown) << condition;
}

// A procedure's head, its lines and whether it compiles, as the outline finds them.
struct Outlined {
    std::string name;
    std::string keyword;
    // Line positions copied from ProcedureSpan, 1-based: startLine counts leading comments,
    // headLine is where any conditional block around the header opens, and bodyLine is the
    // declaration line.
    long startLine, headLine, bodyLine, endStatementLine;
    bool compiledOut;
    // The defaulted == lets EXPECT_EQ compare whole vectors, and PrintTo below shows a failing
    // element in readable form.
    bool operator==(const Outlined&) const = default;
};

void PrintTo(const Outlined& o, std::ostream* os) {
    *os << o.keyword << " " << o.name << " start " << o.startLine << " head " << o.headLine << " body " << o.bodyLine
        << " end " << o.endStatementLine << (o.compiledOut ? " compiled out" : "");
}

// Keeps only the fields these cases compare.
std::vector<Outlined> Outline(const std::vector<std::string>& lines) {
    std::vector<Outlined> out;
    for (const ProcedureSpan& p : OutlineModule(lines).procedures)
        out.push_back({p.name, p.keyword, p.startLine, p.headLine, p.bodyLine, p.endStatementLine, p.compiledOut});
    return out;
}

TEST(SourceGrammarTest, AConditionalBlockAroundAHeaderIsPartOfTheProcedure) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        long declarationLines;
        std::vector<Outlined> procedures;
    };
    const Case cases[] = {
        {"the first procedure: the comment above the #If joins it",
         {"Option Explicit", "' says hello", "#If VBA7 Then", "Sub Hello(ByVal p As LongPtr)", "#Else",
          "Sub Hello(ByVal p As Long)", "#End If", "    MsgBox p", "End Sub"},
         1,
         {{"Hello", "Sub", 2, 3, 4, 9, false}}},
        {"nested, in any case, indented, a header continued and #EndIf",
         {"Sub A()", "End Sub", "", "  #if vba7 then", "    #If Win64 Then",
          "Function F(ByVal p As LongLong) _", "    As LongLong", "    #Else",
          "Function F(ByVal p As LongPtr) As LongPtr", "    #End If", "  #Else", "Function F(ByVal p As Long) As Long",
          "  #EndIf", "    F = p", "End Function"},
         0,
         {{"A", "Sub", 1, 1, 1, 2, false}, {"F", "Function", 3, 4, 6, 15, false}}},
        {"a block around whole procedures is no header",
         {"#If Win64 Then", "Sub A()", "End Sub", "#Else", "Sub A()", "End Sub", "#End If"},
         1,
         {{"A", "Sub", 2, 2, 2, 3, false}, {"A", "Sub", 4, 5, 5, 6, false}}},
        {"a block closed above the declaration stays in the declarations",
         {"#If VBA7 Then", "Private Declare PtrSafe Sub Sleep Lib \"kernel32\" (ByVal ms As Long)", "#Else",
          "Private Declare Sub Sleep Lib \"kernel32\" (ByVal ms As Long)", "#End If", "Sub Wait()", "End Sub"},
         5,
         {{"Wait", "Sub", 6, 6, 6, 7, false}}},
        {"a block holding a statement above the declaration is no head",
         {"#If Strict Then", "Option Explicit", "Sub P(ByVal a As LongPtr)", "#Else", "Sub P(ByVal a As Long)",
          "#End If", "End Sub"},
         2,
         {{"P", "Sub", 3, 3, 3, 7, false}}},
        {"a block opened before the previous procedure ended is no head",
         {"#If X Then", "Sub A()", "End Sub", "Sub B(ByVal p As LongPtr)", "#Else", "Sub B(ByVal p As Long)",
          "#End If", "End Sub"},
         1,
         {{"A", "Sub", 2, 2, 2, 3, false}, {"B", "Sub", 4, 4, 4, 8, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Outline(c.lines), c.procedures);
        EXPECT_EQ(OutlineModule(c.lines).declarationLines, c.declarationLines);
        // None of these sources leaves a directive unpaired.
        EXPECT_FALSE(OutlineModule(c.lines).unpaired.has_value());
    }

    // Taken from its first line, a procedure's own text starts at its head.
    const std::string hello =
        "#If VBA7 Then\r\nSub Hello(ByVal p As LongPtr)\r\n#Else\r\nSub Hello(ByVal p As Long)\r\n#End If\r\nEnd Sub";
    // Starting from the comment line, the text returned begins at the #If, and the comment lines
    // before and after are dropped.
    EXPECT_EQ(ThroughEndStatement("' says hello\r\n" + hello + "\r\n' next\r\n"), hello);
    // Gives the keywords and name of the first declaration line, skipping comments, directives and
    // #Const. The parameter list is dropped, and Property Get keeps both words.
    EXPECT_EQ(ProcedureHeading(hello), "Sub Hello");
    EXPECT_EQ(ProcedureHeading("' c\r\n#Const A = 1\r\nProperty Get P()\r\nEnd Property"), "Property Get P");
}

// A constant False or 0 branch is compiled out, and a constant True or 1 compiles out every later
// branch of its block, nested blocks included. An unknown condition (VBA7, or Debugging, since
// #Const is not evaluated) leaves its branch in. Header keeps its #Else header and so stays in.
TEST(SourceGrammarTest, ProceduresInBranchesThatConstantConditionsLeaveOutAreCompiledOut) {
    const std::vector<std::string> lines = {
        "#If False Then", "Sub Old()", "End Sub",                                   // 1-3
        "#ElseIf VBA7 Then", "Sub Maybe()", "End Sub",                              // 4-6
        "#Else", "Sub Other()", "End Sub", "#End If",                               // 7-10
        "#If 1 Then", "Sub Yes()", "End Sub",                                       // 11-13
        "#ElseIf VBA7 Then", "Sub AfterTrue()", "End Sub",                          // 14-16
        "#Else", "  #If VBA7 Then", "Sub Nested()", "End Sub", "  #End If", "#End If",  // 17-22
        "#If 0 Then", "Sub Header(a)", "#Else", "Sub Header(b)", "#End If", "End Sub",  // 23-28
        "#Const Debugging = 0", "#If Debugging Then", "Sub Dbg()", "End Sub", "#End If",  // 29-33
        "  #if false then", "    #If X Then", "    #Else", "Sub Deep()", "End Sub", "    #End If", "  #end if",  // 34-40
        "#If VBA7 Then", "#ElseIf True Then", "#ElseIf False Then", "Sub Never()", "End Sub", "#Else",  // 41-46
        "Sub AlsoNever()", "End Sub", "#End If",                                    // 47-49
    };
    const ModuleOutline outline = OutlineModule(lines);
    EXPECT_FALSE(outline.unpaired.has_value());
    std::vector<std::pair<std::string, bool>> compiledOut;
    for (const ProcedureSpan& p : outline.procedures) compiledOut.emplace_back(p.name, p.compiledOut);
    EXPECT_EQ(compiledOut, (std::vector<std::pair<std::string, bool>>{{"Old", true},
                                                                      {"Maybe", false},
                                                                      {"Other", false},
                                                                      {"Yes", false},
                                                                      {"AfterTrue", true},
                                                                      {"Nested", true},
                                                                      {"Header", false},
                                                                      {"Dbg", false},
                                                                      {"Deep", true},
                                                                      {"Never", true},
                                                                      {"AlsoNever", true}}));
    EXPECT_EQ(outline.procedures[6].headLine, 23);
}

// Only the first failure is reported, with its 1-based line and a message. A condition continued
// onto the next line still pairs.
TEST(SourceGrammarTest, TheFirstDirectiveThatDoesNotPairUpIsNamed) {
    struct Case {
        std::vector<std::string> lines;
        std::optional<std::pair<long, std::string>> unpaired;
    };
    const Case cases[] = {
        {{"#If A Then", "#ElseIf B Then", "#Else", "#End If", "#Const C = 1"}, std::nullopt},
        {{"#If A _", "  Then", "Sub X()", "End Sub", "#End If"}, std::nullopt},
        {{"#If VBA7 Then", "Sub Hello(ByVal p As LongPtr)", "    MsgBox p", "End Sub"},
         std::pair<long, std::string>{1, "#If without #End If"}},
        {{"#If A Then", "  #If B Then", "  #End If"}, std::pair<long, std::string>{1, "#If without #End If"}},
        {{"Sub A()", "#Else", "End Sub"}, std::pair<long, std::string>{2, "#Else without #If"}},
        {{"#ElseIf A Then"}, std::pair<long, std::string>{1, "#ElseIf without #If"}},
        {{"Sub A()", "End Sub", "  #End If"}, std::pair<long, std::string>{3, "#End If without #If"}},
        {{"#If A Then", "#Else", "#Else", "#End If"}, std::pair<long, std::string>{3, "#Else after #Else"}},
        {{"#If A Then", "#Else", "#ElseIf B Then", "#End If", "#End If"},
         std::pair<long, std::string>{3, "#ElseIf after #Else"}},
    };
    for (const Case& c : cases) {
        const auto unpaired = OutlineModule(c.lines).unpaired;
        ASSERT_EQ(unpaired.has_value(), c.unpaired.has_value()) << ::testing::PrintToString(c.lines);
        if (!unpaired) continue;
        EXPECT_EQ(unpaired->line, c.unpaired->first) << ::testing::PrintToString(c.lines);
        EXPECT_EQ(unpaired->description, c.unpaired->second) << ::testing::PrintToString(c.lines);
    }
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
