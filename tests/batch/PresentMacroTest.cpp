// Whether a workbook already holds the macro, and replacing it in place: what a
// re-run decides on modules with conditional compilation, several copies of one
// procedure, and procedures of another kind.
#include "batch/PresentMacro.h"

#include <gtest/gtest.h>

#include "support/ScriptedExcel.h"

namespace tolvarin {
namespace {

using excelfile::vbext_ct_ClassModule;
using excelfile::vbext_ct_StdModule;
using testing::ScriptedComponent;
using testing::ScriptedFile;

// kHello joins kHelloLines with CRLF and has no trailing break, so a module built from kHelloLines
// holds a copy identical to the macro.
const std::string kHello = "Sub Hello()\r\n    MsgBox \"hello\"\r\nEnd Sub";
const std::vector<std::string> kHelloLines = {"Sub Hello()", "    MsgBox \"hello\"", "End Sub"};

std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more,
                              std::vector<std::string> after = {}) {
    lines.insert(lines.end(), more.begin(), more.end());
    lines.insert(lines.end(), after.begin(), after.end());
    return lines;
}

// A project of the components given, beside the workbook's document module.
struct Project {
    // ThisWorkbook always comes first, so the given components follow a document module, as in a
    // real workbook.
    explicit Project(std::vector<ScriptedComponent> components) : file(std::make_shared<ScriptedFile>()) {
        file->components.push_back({"ThisWorkbook", excelfile::vbext_ct_Document, {}});
        for (auto& component : components) file->components.push_back(std::move(component));
    }
    // Each line is followed by CRLF, matching Join. A missing module gives a marker text rather
    // than throwing, so a comparison fails with the name shown.
    std::string Code(const std::string& module) const {
        for (const auto& component : file->components)
            if (component.name == module) {
                std::string text;
                for (const std::string& line : component.lines) text += line + "\r\n";
                return text;
            }
        return "<no module " + module + ">";
    }
    // Members are built in declaration order, so file is set before project is built from it.
    // Edits made through project show in Code.
    std::shared_ptr<ScriptedFile> file;
    testing::scripted_detail::Project project{file};
};

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

TEST(PresentMacro, PresenceIsJudgedOnEveryCompiledCopyOfTheProcedure) {
    struct Found {
        std::string module;
        long firstLine;
        bool sameText;
        // Only the Function case overrides this.
        std::string keyword = "Sub";
    };
    struct Case {
        const char* what;
        std::vector<ScriptedComponent> components;
        // nullopt means no copy counts as present.
        std::optional<Found> found;
        // Only the header-block case supplies its own macro, one that includes the #If block.
        std::string macro = kHello;
    };
    // This differs from kHello only in the message, so a match on it has sameText false.
    const std::vector<std::string> older = {"Sub Hello()", "    MsgBox \"hi\"", "End Sub"};
    const std::vector<Case> cases = {
        {"a copy that #If False compiles out is not there",
         {{"Module1", vbext_ct_StdModule, With({"Option Explicit", "#If False Then"}, kHelloLines, {"#End If"})}},
         std::nullopt},
        {"nor one under #If 0, indented and in lower case",
         {{"Module1", vbext_ct_StdModule, With({"  #if 0 then ' kept for later"}, kHelloLines, {"  #end if"})}},
         std::nullopt},
        {"nor one in the #Else of #If True",
         {{"Module1", vbext_ct_StdModule, With({"#If True Then", "#Else"}, kHelloLines, {"#End If"})}},
         std::nullopt},
        {"the #Else of #If False compiles",
         {{"Module1", vbext_ct_StdModule, With({"#If False Then", "#Else"}, kHelloLines, {"#End If"})}},
         Found{"Module1", 3, true}},
        {"a compiler constant is not evaluated: the copy may compile",
         {{"Module1", vbext_ct_StdModule,
           With({"#Const Debugging = 0", "#If Debugging Then"}, kHelloLines, {"#End If"})}},
         Found{"Module1", 3, true}},
        {"beside a compiled-out copy, the compiled one with another text",
         {{"Module1", vbext_ct_StdModule, With(With({"#If False Then"}, kHelloLines, {"#End If"}), older)}},
         Found{"Module1", 6, false}},
        {"an older copy above the identical one in the same module",
         {{"Module1", vbext_ct_StdModule, With(older, kHelloLines)}},
         Found{"Module1", 4, true}},
        {"an older copy in one module, the identical one in another",
         {{"Module1", vbext_ct_StdModule, older}, {"Module2", vbext_ct_StdModule, kHelloLines}},
         Found{"Module2", 1, true}},
        {"the name in another case is the same name",
         {{"Module1", vbext_ct_StdModule, {"sub HELLO()", "End Sub"}}},
         Found{"Module1", 1, false}},
        {"a Function of the name is of the editor's kind 0",
         {{"Module1", vbext_ct_StdModule, {"Function Hello()", "End Function"}}},
         Found{"Module1", 1, false, "Function"}},
        {"a Sub of the name is taken before a Function",
         {{"Module1", vbext_ct_StdModule, {"Function Hello()", "End Function"}},
          {"Module2", vbext_ct_StdModule, older}},
         Found{"Module2", 1, false}},
        {"neither a property nor a class module's copy",
         {{"Module1", vbext_ct_StdModule, {"Property Get Hello()", "End Property"}},
          {"Class1", vbext_ct_ClassModule, kHelloLines}},
         std::nullopt},
        {"a header per platform belongs to the procedure",
         {{"Module1", vbext_ct_StdModule,
           {"' hello", "#If VBA7 Then", "Sub Hello(ByVal p As LongPtr)", "#Else", "Sub Hello(ByVal p As Long)",
            "#End If", "    MsgBox p", "End Sub"}}},
         Found{"Module1", 2, true},
         "#If VBA7 Then\r\nSub Hello(ByVal p As LongPtr)\r\n#Else\r\nSub Hello(ByVal p As Long)\r\n#End If\r\n"
         "    MsgBox p\r\nEnd Sub"},
    };
    // Each case builds a fresh Project from copied components, so edits cannot carry over between
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p(c.components);
        const auto found = FindPresentProcedure(p.project, c.macro);
        // ASSERT_EQ ends the test when presence differs, so c.found is only dereferenced when both
        // sides hold a value.
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (!found) continue;
        EXPECT_EQ(found->moduleName, c.found->module);
        EXPECT_EQ(found->firstLine, c.found->firstLine);
        EXPECT_EQ(found->sameText, c.found->sameText);
        EXPECT_EQ(found->keyword, c.found->keyword);
    }
}

// Refused cases must throw a Failure that names both the specific reason and the general sentence,
// and they must leave the module text untouched.
TEST(PresentMacro, AReplacementTakesAHeaderBlockWholeOrIsRefused) {
    const std::vector<std::string> vba7 = {"Option Explicit",
                                           "' says hello",
                                           "#If VBA7 Then",
                                           "Sub Hello(ByVal p As LongPtr)",
                                           "#Else",
                                           "Sub Hello(ByVal p As Long)",
                                           "#End If",
                                           "    MsgBox p",
                                           "End Sub",
                                           "Sub After()",
                                           "End Sub"};
    // This differs from the module's procedure only in the MsgBox line, so the copy is found with
    // sameText false and a replacement is tried.
    const std::string vba7Macro =
        "#If VBA7 Then\r\nSub Hello(ByVal p As LongPtr)\r\n#Else\r\nSub Hello(ByVal p As Long)\r\n#End If\r\n"
        "    MsgBox \"p=\" & p\r\nEnd Sub";
    struct Case {
        const char* what;
        std::vector<std::string> module;
        std::string macro;
        std::string expected;  // the module afterwards, or "" when refused
        std::string reason;    // words the refusal holds
    };
    const std::vector<Case> cases = {
        {"a plain macro in place of the whole block", vba7, "Sub Hello(ByVal p As LongPtr)\r\n    MsgBox p + 1\r\nEnd Sub",
         Join({"Option Explicit", "' says hello", "Sub Hello(ByVal p As LongPtr)", "    MsgBox p + 1", "End Sub",
               "Sub After()", "End Sub"}),
         ""},
        {"a macro with its own block", vba7, vba7Macro,
         Join({"Option Explicit", "' says hello", "#If VBA7 Then", "Sub Hello(ByVal p As LongPtr)", "#Else",
               "Sub Hello(ByVal p As Long)", "#End If", "    MsgBox \"p=\" & p", "End Sub", "Sub After()", "End Sub"}),
         ""},
        {"a block in the macro for a plain procedure", With({"Sub Before()", "End Sub"}, kHelloLines), vba7Macro,
         Join({"Sub Before()", "End Sub", "#If VBA7 Then", "Sub Hello(ByVal p As LongPtr)", "#Else",
               "Sub Hello(ByVal p As Long)", "#End If", "    MsgBox \"p=\" & p", "End Sub"}),
         ""},
        {"a procedure whose End stands in a block: the #Else would be left alone",
         {"Sub Hello()", "#If X Then", "End Sub", "#Else", "End Sub", "#End If"}, kHello, "",
         "#Else without #If at line 4"},
        {"a macro that opens a block it does not close", kHelloLines, "#If VBA7 Then\r\nSub Hello()\r\nEnd Sub", "",
         "#If without #End If at line 1"},
        {"a module that never paired up", With({"#If A Then"}, kHelloLines), "Sub Hello()\r\nEnd Sub", "",
         "#If without #End If at line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p({{"Module1", vbext_ct_StdModule, c.module}});
        const auto found = FindPresentProcedure(p.project, c.macro);
        // Every case needs a found copy that differs from the macro, or ReplaceProcedure would not
        // be reached.
        ASSERT_TRUE(found.has_value());
        ASSERT_FALSE(found->sameText);
        if (c.expected.empty()) {
            try {
                ReplaceProcedure(*found, c.macro);
                // Reaching this line means no Failure was thrown, which is itself a failure here.
                ADD_FAILURE() << "replaced";
            } catch (const Failure& failure) {
                EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos) << failure.what();
                EXPECT_NE(std::string(failure.what()).find("Sub Hello in \"Module1\" is not replaced"), std::string::npos)
                    << failure.what();
            }
            // A refusal must write nothing, so the module still equals its starting lines.
            EXPECT_EQ(p.Code("Module1"), Join(c.module));
            continue;
        }
        ReplaceProcedure(*found, c.macro);
        EXPECT_EQ(p.Code("Module1"), c.expected);
    }
}

// Sub and Function are told apart, and so are headers wrapped in a #If block. A matching kind is
// replaced even when the old header is Private.
TEST(PresentMacro, AProcedureIsNotReplacedByOneOfAnotherKind) {
    struct Case {
        std::vector<std::string> module;
        std::string macro;
        // The check is a prefix check, so the header-block case gives only the message's opening.
        std::string reason;  // "" when replaced
    };
    const std::vector<Case> cases = {
        {{"Function Hello()", "    Hello = 1", "End Function"}, kHello,
         "The workbook's Function Hello (in \"Module1\") is not replaced by the macro's Sub Hello: they are different "
         "kinds of procedure."},
        {{"Public Sub hello()", "End Sub"}, "Function Hello() As Long\r\n    Hello = 2\r\nEnd Function",
         "The workbook's Sub hello (in \"Module1\") is not replaced by the macro's Function Hello: they are different "
         "kinds of procedure."},
        {{"#If VBA7 Then", "Function Hello(ByVal p As LongPtr)", "#Else", "Function Hello(ByVal p As Long)",
          "#End If", "End Function"},
         kHello, "The workbook's Function Hello (in \"Module1\") is not replaced by the macro's Sub Hello"},
        {{"Private Function Hello()", "End Function"}, "Function Hello()\r\n    Hello = 3\r\nEnd Function", ""},
        {{"Property Let Hello(v)", "End Property"}, "Property Let Hello(v)\r\n    x = v\r\nEnd Property", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macro);
        Project p({{"Module1", vbext_ct_StdModule, c.module}});
        const auto found = FindPresentProcedure(p.project, c.macro);
        ASSERT_TRUE(found.has_value());
        if (c.reason.empty()) {
            ReplaceProcedure(*found, c.macro);
            // The module holds only the procedure, so afterwards it equals the macro plus the CRLF
            // that Code adds. The old Private header is not kept.
            EXPECT_EQ(p.Code("Module1"), c.macro + "\r\n");
            continue;
        }
        try {
            ReplaceProcedure(*found, c.macro);
            ADD_FAILURE() << "replaced";
        } catch (const Failure& failure) {
            // rfind(reason, 0) == 0 holds only when the message starts with reason.
            EXPECT_EQ(std::string(failure.what()).rfind(c.reason, 0), 0u) << failure.what();
        }
        // Both refusal and replacement paths reach here only after a refusal. The module must be
        // as it was.
        EXPECT_EQ(p.Code("Module1"), Join(c.module));
    }
}

}  // namespace
}  // namespace tolvarin
