/*
 * Tests CodeModuleText, which splits a VBA module's source into lines and outlines its procedures.
 * For each procedure it gives a name, a kind, a start line that takes in the blank and comment
 * lines above it, a body line at the declaration, and a line count. The helpers Procedures and
 * Names rebuild that outline by asking every line which procedure owns it. The tests cover the
 * declarations section, line ends, conditional compilation, the AddFromString, DeleteLines and
 * InsertLines edits, and modules read from fixture workbooks through VbaProject. Lines out of
 * range and unknown procedures throw Failure, and an edit that fails leaves the code as it was.
 */
#include "platform/excelfile/vba/CodeModuleText.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "ProjectFixtures.h"
#include "platform/Failure.h"
#include "platform/excelfile/vba/VbaProject.h"

namespace tolvarin::excelfile::vba {
namespace {

// Every line gets CR LF, the last one too, so Join({"a", "b"}) is "a\r\nb\r\n".
std::string Join(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* line : lines) s += std::string(line) + "\r\n";
    return s;
}

// One row of the outline. In these tests kind is 0 for Sub and Function, 1 for Property Let, 2 for
// Property Set and 3 for Property Get. The defaulted == lets EXPECT_EQ compare whole vectors, and
// operator<< prints a row when they differ.
struct Proc {
    std::string name;
    int kind;
    long start, body, count;
    bool operator==(const Proc&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Proc& p) {
    return o << p.name << "/" << p.kind << " start " << p.start << " body " << p.body << " count " << p.count;
}

// Every procedure, top to bottom, found by asking each line who owns it.
std::vector<Proc> Procedures(const CodeModuleText& text) {
    // Line numbers are 1-based and run through CountOfLines inclusive.
    std::vector<Proc> procs;
    for (long line = 1; line <= text.CountOfLines(); ++line) {
        int kind = 0;
        // ProcOfLine writes the kind through its reference and returns "" for a line no procedure
        // owns, such as a line of the declarations section.
        const std::string name = text.ProcOfLine(line, kind);
        // Runs of lines with the same name and kind become one row, which assumes a procedure's
        // lines are contiguous. A Property Get and a Property Let of one name differ in kind, so
        // both are listed.
        if (name.empty() || (!procs.empty() && procs.back().name == name && procs.back().kind == kind)) continue;
        procs.push_back({name, kind, text.ProcStartLine(name, kind), text.ProcBodyLine(name, kind),
                         text.ProcCountLines(name, kind)});
    }
    return procs;
}

std::vector<std::string> Names(const CodeModuleText& text) {
    std::vector<std::string> names;
    for (const Proc& p : Procedures(text)) names.push_back(p.name);
    return names;
}

const std::string kModule = Join({
    "Option Explicit",                                                  // 1
    "Private Declare Function GetTickCount Lib \"kernel32\" () As Long",  // 2
    "Dim SubTotal As Long",                                             // 3
    "",                                                                 // 4
    "' Adds things",                                                    // 5
    "Rem and says so",                                                  // 6
    "Public Sub Add(a, _",                                              // 7
    "    b)",                                                           // 8
    "    s = \"End Sub\"  ' End Sub in a string",                       // 9
    "    ' End Sub in a comment _",                                     // 10
    "    End Sub continues the comment",                                // 11
    "    Exit Sub",                                                     // 12
    "End Sub",                                                          // 13
    "",                                                                 // 14
    "Private Property Get Value() As Long",                             // 15
    "    Value = SubTotal",                                             // 16
    "End Property",                                                     // 17
    "Property Let Value(v As Long)",                                    // 18
    "  SubTotal = v: Stamp = #1/2/2003 10:00:00 AM#",                   // 19
    "End Property",                                                     // 20
    "Function Sub_Total() As Long: Sub_Total = 1: End Function",        // 21
    "Friend Static Sub Later()",                                        // 22
    "Label1:",                                                          // 23
    "End Sub",                                                          // 24
    "' trailing comment",                                               // 25
    "",                                                                 // 26
});

TEST(CodeModuleTextTest, FindsProceduresAndTheirBoundaries) {
    const CodeModuleText text(kModule);
    EXPECT_EQ(text.CountOfLines(), 26);
    EXPECT_EQ(text.CountOfDeclarationLines(), 3);
    const std::vector<Proc> expected = {
        {"Add", 0, 4, 7, 10},  {"Value", 3, 14, 15, 4}, {"Value", 1, 18, 18, 3},
        {"Sub_Total", 0, 21, 21, 1}, {"Later", 0, 22, 22, 5},  // takes the lines after the last End
    };
    EXPECT_EQ(Procedures(text), expected);

    int kind = -1;
    // A Declare line belongs to no procedure. The call also resets kind to 0, overwriting the -1.
    EXPECT_EQ(text.ProcOfLine(2, kind), "");
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(text.ProcOfLine(5, kind), "Add");  // a comment above the declaration
    EXPECT_EQ(text.ProcOfLine(15, kind), "Value");
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(text.ProcBodyLine("value", 1), 18);  // names ignore case
    EXPECT_THROW(text.ProcOfLine(27, kind), Failure);
    EXPECT_THROW(text.ProcOfLine(0, kind), Failure);
    // The module has no Property Set named Value, and kind 2 does not fall back to another kind.
    EXPECT_THROW(text.ProcBodyLine("Value", 2), Failure);
    // A Declare names an external function, which is not a procedure.
    EXPECT_THROW(text.ProcBodyLine("GetTickCount", 0), Failure);
}

// A procedure is found under any spelling the editor takes for its name, letters
// outside ASCII included: the dotless i upper-cases to I, Greek letters to their
// capitals; a different letter is still another name.
TEST(CodeModuleTextTest, FindsProceduresNamedOutsideAscii) {
    const CodeModuleText text("Sub Modul\xC4\xB1()\r\nEnd Sub\r\nSub \xCE\xA6\xCF\x8D\xCE\xBB\xCE\xBB\xCE\xBF()\r\nEnd Sub\r\n");
    // All upper case matches because, as the comment above says, the dotless i upper-cases to I.
    EXPECT_EQ(text.ProcStartLine("MODULI", 0), 1);
    EXPECT_EQ(text.ProcStartLine("modul\xC4\xB1", 0), 1);
    EXPECT_EQ(text.ProcStartLine("\xCF\x86\xCF\x8D\xCE\xBB\xCE\xBB\xCE\xBF", 0), 3);  // φύλλο
    // The last letter differs, so case folding cannot make the names equal.
    EXPECT_THROW(text.ProcStartLine("Modulo", 0), Failure);
    EXPECT_THROW(text.ProcStartLine("\xCE\xA6\xCF\x8D\xCE\xBB\xCE\xBB\xCE\xB1", 0), Failure);  // Φύλλα
}

TEST(CodeModuleTextTest, LinesJoinWithCrLfAndStopAtTheEnd) {
    const CodeModuleText text(kModule);
    // Lines joins the lines it returns with CR LF and puts no line end after the last one.
    EXPECT_EQ(text.Lines(7, 2), "Public Sub Add(a, _\r\n    b)");
    EXPECT_EQ(text.Lines(25, 10), "' trailing comment\r\n");  // line 26 is empty
    EXPECT_EQ(text.Lines(3, 0), "");
    // A start past the end returns "" instead of failing, while a start of 0 throws.
    EXPECT_EQ(text.Lines(40, 2), "");
    EXPECT_THROW(text.Lines(0, 1), Failure);
}

TEST(CodeModuleTextTest, LineEndsAndEmptyModules) {
    // An empty module has no lines, not one empty line.
    EXPECT_EQ(CodeModuleText("").CountOfLines(), 0);
    EXPECT_EQ(CodeModuleText("").CountOfDeclarationLines(), 0);
    // A final line end ends the last line; lone CR and LF end lines too.
    EXPECT_EQ(CodeModuleText("a\r\nb\r\n").CountOfLines(), 2);
    // A last line without a line end still counts.
    EXPECT_EQ(CodeModuleText("a\r\nb").CountOfLines(), 2);
    EXPECT_EQ(CodeModuleText("a\rb\nc").CountOfLines(), 3);
    // A lone CR LF is one empty line.
    EXPECT_EQ(CodeModuleText("\r\n").CountOfLines(), 1);
    const CodeModuleText declarationsOnly(Join({"Option Explicit", "Public Const A = 1", "Declare Sub Sleep Lib \"k\" (ByVal n&)"}));
    EXPECT_EQ(declarationsOnly.CountOfDeclarationLines(), 3);
    EXPECT_TRUE(Procedures(declarationsOnly).empty());
}

TEST(CodeModuleTextTest, ConditionalDeclarationsAndProceduresWithoutEnd) {
    const CodeModuleText text(Join({
        "#If VBA7 Then",
        "Private Declare PtrSafe Function F Lib \"x\" () As LongPtr",
        "#Else",
        "Private Declare Function F Lib \"x\" () As Long",
        "#End If",
        "' the function",
        "Function G() As Long",
        "#If Win64 Then",
        "    G = 2",
        "#End If",
        "End Function",
        "Sub Unfinished()",
        "    x = 1",
    }));
    EXPECT_EQ(text.CountOfDeclarationLines(), 5);
    const std::vector<Proc> expected = {{"G", 0, 6, 7, 6}, {"Unfinished", 0, 12, 12, 2}};
    EXPECT_EQ(Procedures(text), expected);
}

TEST(CodeModuleTextTest, AddFromStringGoesBeforeTheFirstProcedure) {
    CodeModuleText text(Join({"Option Explicit", "", "' A's comment", "Sub A()", "End Sub"}));
    text.AddFromString("Sub B()\r\n    MsgBox 1\r\nEnd Sub");
    // The added text goes right after the declarations. The blank line and the comment stay above
    // A as its header, and the missing final CR LF of the added text is supplied.
    EXPECT_EQ(text.Code(), Join({"Option Explicit", "Sub B()", "    MsgBox 1", "End Sub", "", "' A's comment",
                                 "Sub A()", "End Sub"}));
    EXPECT_EQ(Names(text), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(text.ProcStartLine("A", 0), 5);

    // A header written per platform belongs to its procedure: the added text goes
    // above the #If, not between it and the declaration.
    CodeModuleText platforms(Join({"Option Explicit", "' A's comment", "#If VBA7 Then", "Sub A(ByVal p As LongPtr)",
                                   "#Else", "Sub A(ByVal p As Long)", "#End If", "End Sub"}));
    // Only Option Explicit is a declaration line. The #If block is part of A.
    EXPECT_EQ(platforms.CountOfDeclarationLines(), 1);
    EXPECT_EQ(platforms.ProcStartLine("A", 0), 2);
    // The body line is the first Sub A declaration, the one inside #If VBA7.
    EXPECT_EQ(platforms.ProcBodyLine("A", 0), 4);
    platforms.AddFromString("Sub B()\r\nEnd Sub");
    EXPECT_EQ(platforms.Code(), Join({"Option Explicit", "Sub B()", "End Sub", "' A's comment", "#If VBA7 Then",
                                      "Sub A(ByVal p As LongPtr)", "#Else", "Sub A(ByVal p As Long)", "#End If",
                                      "End Sub"}));

    CodeModuleText empty;
    empty.AddFromString("Sub C()\nEnd Sub\n");
    // Lone LF line ends come back as CR LF in Code().
    EXPECT_EQ(empty.Code(), "Sub C()\r\nEnd Sub\r\n");
    // An empty string adds no lines.
    empty.AddFromString("");
    EXPECT_EQ(empty.CountOfLines(), 2);

    CodeModuleText declarations("Option Explicit");
    declarations.AddFromString("Sub D()\r\nEnd Sub");
    // With no procedure present, the text goes after the last declaration, and "Option Explicit"
    // gets the line end it lacked.
    EXPECT_EQ(declarations.Code(), "Option Explicit\r\nSub D()\r\nEnd Sub\r\n");
}

// The editor's line operations: what they leave, and that one that cannot be done
// leaves the module as it was.
TEST(CodeModuleTextTest, DeleteLinesAndInsertLines) {
    // The lines are: 1 Option Explicit, 2 the comment, 3 and 4 procedure A, 5 and 6 procedure B.
    const std::string module = Join({"Option Explicit", "' A", "Sub A()", "End Sub", "Sub B()", "End Sub"});
    struct Case {
        const char* what;
        std::function<void(CodeModuleText&)> change;
        std::string expected;  // the module's code after it, or "" when the change must fail
    };
    const std::vector<Case> cases = {
        {"delete a procedure's lines", [](CodeModuleText& t) { t.DeleteLines(3, 2); },
         Join({"Option Explicit", "' A", "Sub B()", "End Sub"})},
        {"delete nothing", [](CodeModuleText& t) { t.DeleteLines(2, 0); }, module},
        {"delete through the last line", [](CodeModuleText& t) { t.DeleteLines(5, 2); },
         Join({"Option Explicit", "' A", "Sub A()", "End Sub"})},
        {"insert before a line", [](CodeModuleText& t) { t.InsertLines(3, "Sub Z()\nEnd Sub"); },
         Join({"Option Explicit", "' A", "Sub Z()", "End Sub", "Sub A()", "End Sub", "Sub B()", "End Sub"})},
        {"insert after the last line", [](CodeModuleText& t) { t.InsertLines(7, "' end"); },
         module + "' end\r\n"},
        {"insert far past the end", [](CodeModuleText& t) { t.InsertLines(100, "' end\r\n"); },
         module + "' end\r\n"},
        {"insert an empty text", [](CodeModuleText& t) { t.InsertLines(1, ""); }, module},
        {"replace a procedure", [](CodeModuleText& t) {
             t.DeleteLines(3, 2);
             t.InsertLines(3, "Sub A(x)\r\n    x = 1\r\nEnd Sub");
         },
         Join({"Option Explicit", "' A", "Sub A(x)", "    x = 1", "End Sub", "Sub B()", "End Sub"})},
        {"delete past the end", [](CodeModuleText& t) { t.DeleteLines(6, 2); }, ""},
        {"delete from line 0", [](CodeModuleText& t) { t.DeleteLines(0, 1); }, ""},
        {"delete a negative count", [](CodeModuleText& t) { t.DeleteLines(2, -1); }, ""},
        {"insert before line 0", [](CodeModuleText& t) { t.InsertLines(0, "' x"); }, ""},
    };
    // Each case starts from a fresh copy of the module, so no case sees another's change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodeModuleText text(module);
        // A change that must fail has to throw and also leave Code() exactly as it was.
        if (c.expected.empty()) {
            EXPECT_THROW(c.change(text), Failure);
            EXPECT_EQ(text.Code(), module);
            continue;
        }
        c.change(text);
        EXPECT_EQ(text.Code(), c.expected);
    }

    // The outline follows the change: B's place moves with the lines above it.
    CodeModuleText text(module);
    text.DeleteLines(3, 2);
    text.InsertLines(3, "Sub A()\r\n    a = 1\r\n    b = 2\r\nEnd Sub");
    EXPECT_EQ(text.ProcBodyLine("A", 0), 3);
    EXPECT_EQ(text.ProcBodyLine("B", 0), 7);
    EXPECT_EQ(text.ProcStartLine("A", 0), 2);
}

// A module of many lines, of every length and line end: each line is found
// wherever the reading starts and in whichever order, and changes far into the
// module leave every other line as it was.
TEST(CodeModuleTextTest, ManyLinesReadInAnyOrder) {
    std::string code;
    std::vector<std::string> lines;
    // Line i ends with ends[i % 3]. Because 21 is a multiple of 3, every empty line gets CR LF.
    const char* const ends[] = {"\r\n", "\r", "\n"};
    for (int i = 0; i < 1000; ++i) {
        // Empty lines only with CR LF after an LF, so that no CR and LF meet as one end.
        lines.push_back(i % 21 == 0 ? "" : "    x" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), '.'));
        code += lines.back() + ends[i % 3];
    }
    CodeModuleText text(code);
    // 1000 lines with no extra line after the last, even though the last line end is a lone LF.
    ASSERT_EQ(text.CountOfLines(), 1000);
    for (long line = 1; line <= 1000; ++line) ASSERT_EQ(text.Lines(line, 1), lines[static_cast<std::size_t>(line - 1)]);
    // Reads backwards, every third line from 1000 down to 1, so lines are not only reached in
    // order.
    for (long line = 1000; line >= 1; line -= 3) ASSERT_EQ(text.Lines(line, 1), lines[static_cast<std::size_t>(line - 1)]);
    for (long line : {1L, 63L, 64L, 65L, 127L, 128L, 129L, 500L, 999L}) {
        std::string joined;
        for (long k = line; k < line + 70 && k <= 1000; ++k)
            joined += (k > line ? "\r\n" : "") + lines[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(text.Lines(line, 70), joined) << line;
    }

    text.DeleteLines(64, 3);
    lines.erase(lines.begin() + 63, lines.begin() + 66);
    text.InsertLines(129, "' one\r\n' two");
    lines.insert(lines.begin() + 128, {"' one", "' two"});
    ASSERT_EQ(text.CountOfLines(), static_cast<long>(lines.size()));
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";
    // Code() writes every line with CR LF, whatever end the line was read with.
    EXPECT_EQ(text.Code(), expected);
    for (long line = static_cast<long>(lines.size()); line >= 1; --line)
        ASSERT_EQ(text.Lines(line, 1), lines[static_cast<std::size_t>(line - 1)]);
}

// Real modules: the procedure names MANIFEST.md lists, in order, and the counts.
TEST(CodeModuleTextTest, RealModules) {
    struct Case {
        const char* fixture;
        const char* module;
        std::vector<std::string> names;
        // The count is always checked, and the names only when the list is not empty.
        std::size_t count;
    };
    const Case cases[] = {
        {"with-vba-xls/SimpleMacro.xls", "Module1", {"TestMacro"}, 1},
        {"with-vba-xls/SquareMacro.xls", "UserDefinedFunctions", {"SQR", "ONE", "TWO"}, 3},
        {"with-vba-xls/44891.xls", "Módulo1",
         {"Cambia_Letras_rango_automatico", "Cambia_Letras_rango_fijo", "Calculos_de_indices"}, 3},
        {"with-vba-xls/39234.xls", "JML", {}, 0},
        {"with-vba-xls/39234.xls", "UTIL", {}, 0},
        {"vbaproject-bin/62624.bin", "Módulo3", {"Macro1", "Macro2", "Macro3", "Macro4"}, 4},
        {"with-vba-ooxml/stress002.xlsx", "Module9",
         {"PUTCOMMENT", "FormatAllComments", "showcomments", "ResetComments"}, 4},
        {"with-vba-ooxml/stress002.xlsx", "Module4", {}, 0},
        {"with-vba-ooxml/stress002.xlsx", "Module18", {}, 13},
        {"with-vba-ooxml/mv-calculator-final-2-20-2013.xlsm", "Module1", {}, 22},
        {"with-vba-ooxml/VBA-Web - Blank.xlsm", "WebHelpers", {}, 64},
        {"with-vba-ooxml/VBA-Web - Blank.xlsm", "WebRequest", {}, 32},
        {"with-vba-ooxml/VBA-Web - Blank.xlsm", "Dictionary", {}, 23},
        {"with-vba-ooxml/xlwings.xlam", "WebResponse", {}, 14},
        {"with-vba-xls/31749.xls", "UW_Code", {}, 184},
        {"with-vba-ooxml/vba-test.xlsm", "AutoComp", {}, 14},
    };
    for (const Case& c : cases) {
        const VbaProject project = VbaProject::Read(testing::LoadProjectStorage(c.fixture));
        const auto& modules = project.Modules();
        // Modules are found by exact name, names outside ASCII included.
        const auto module = std::find_if(modules.begin(), modules.end(), [&](const Module& m) { return m.name == c.module; });
        ASSERT_NE(module, modules.end()) << c.fixture << " " << c.module;
        const CodeModuleText text(module->code);
        const std::vector<std::string> names = Names(text);
        EXPECT_EQ(names.size(), c.count) << c.fixture << " " << c.module;
        if (!c.names.empty()) EXPECT_EQ(names, c.names) << c.fixture << " " << c.module;
    }
}

TEST(CodeModuleTextTest, PropertyPairsAndCommentsAboveInRealModules) {
    const VbaProject project = VbaProject::Read(testing::LoadProjectStorage("with-vba-ooxml/VBA-Web - Blank.xlsm"));
    const Module& dictionary = *std::find_if(project.Modules().begin(), project.Modules().end(),
                                             [](const Module& m) { return m.name == "Dictionary"; });
    const CodeModuleText text(dictionary.code);
    // Item has Get, Let and Set procedures, each with its own lines.
    const long get = text.ProcBodyLine("Item", 3), let = text.ProcBodyLine("Item", 1), set = text.ProcBodyLine("Item", 2);
    EXPECT_LT(get, let);
    EXPECT_LT(let, set);
    // find returning 0 means the body line begins with that declaration text.
    EXPECT_EQ(text.Lines(get, 1).find("Public Property Get Item("), 0u) << text.Lines(get, 1);
    EXPECT_EQ(text.Lines(set, 1).find("Public Property Set Item("), 0u) << text.Lines(set, 1);
    // Each procedure's lines end in its End statement (the next one's comments follow).
    for (int kind : {3, 1, 2}) {
        const long start = text.ProcStartLine("Item", kind), count = text.ProcCountLines("Item", kind);
        EXPECT_LE(start, text.ProcBodyLine("Item", kind));
        // Start plus count minus one is a procedure's last line, which must be its End Property.
        // Start may come before the body line because the comments above belong to the procedure.
        EXPECT_EQ(text.Lines(start + count - 1, 1), "End Property");
    }
}

}  // namespace
}  // namespace tolvarin::excelfile::vba
