/*
 * Tests LoadMacroToCombo against scripted workbooks whose project components each have a name, a
 * type and lines of code. The load reads the path from the form's text box, opens the workbook in
 * an instance of its own, and fills the combo and form.MacroCodes in parallel: one entry per
 * procedure of each standard module, with that procedure's whole text joined by CRLF. Failures
 * take different paths: a workbook that does not open, a project whose access is refused, a locked
 * or damaged project, and a module or component type that cannot be read. Each path is checked for
 * the prompts, reports and scripted-excel calls it leaves.
 */
#include <gtest/gtest.h>

#include "excel/MacroCatalogue.h"
#include "support/ScriptedForm.h"

namespace tolvarin {
namespace {

using testing::ScriptedComponent;
using testing::ScriptedFile;
using testing::ScriptedForm;
using excelfile::vbext_ct_ClassModule;
using excelfile::vbext_ct_Document;
using excelfile::vbext_ct_StdModule;

// The key of the main scripted workbook and the path typed into the form.
const char* const kBook = "/macros/Book1.xls";

// Documents, classes, empty and declaration-only modules give no entry; comments
// above a procedure, blank lines between and after procedures, property pairs and a
// name used in two modules all occur.
ScriptedFile MacroBook() {
    // Tools is expected to give Square and Hello, and More to give Value twice and Square; the
    // document, the class, Empty and DeclOnly give nothing.
    ScriptedFile file;
    file.components = {
        {"ThisWorkbook", vbext_ct_Document, {"Private Sub Workbook_Open()", "End Sub"}},
        {"Tools",
         vbext_ct_StdModule,
         {"Option Explicit", "Dim counter As Long", "' Squares a number", "Function Square(x)", "    Square = x * x",
          "End Function", "", "Sub Hello()", "    MsgBox \"hi\"", "End Sub", "", "", ""}},
        {"Class1", vbext_ct_ClassModule, {"Public Sub Method()", "End Sub"}},
        {"Empty", vbext_ct_StdModule, {}},
        {"DeclOnly", vbext_ct_StdModule, {"Option Explicit", "Public Const Rate = 3"}},
        {"More",
         vbext_ct_StdModule,
         {"Private m As Long", "Property Get Value() As Long", "    Value = m", "End Property",
          "Property Let Value(v As Long)", "    m = v", "End Property", "", "Sub Square()", "End Sub"}},
    };
    return file;
}

// Sets the path in the text box, then loads; the same form is returned so that the checks can
// follow.
ScriptedForm& Loaded(ScriptedForm& f, const std::string& path) {
    f.text.SetText(path);
    LoadMacroToCombo(f.form);
    return f;
}

TEST(LoadMacroToCombo, ListsTheProceduresOfStandardModulesWithTheirExactTexts) {
    ScriptedForm f;
    f.excel.files[kBook] = MacroBook();
    Loaded(f, kBook);

    // Entries follow component order, then line order; a name used twice, or shared by a
    // property's Get and Let, stays as two entries.
    EXPECT_EQ(f.ComboEntries(), (std::vector<std::string>{"Square", "Hello", "Value", "Value", "Square"}));
    // Each text starts at its declaration line and ends at its End line, so the comment above
    // Square and the blank lines after Hello are left out.
    EXPECT_EQ(f.form.MacroCodes,
              (std::vector<std::string>{
                  "Function Square(x)\r\n    Square = x * x\r\nEnd Function",
                  "Sub Hello()\r\n    MsgBox \"hi\"\r\nEnd Sub",
                  "Property Get Value() As Long\r\n    Value = m\r\nEnd Property",
                  "Property Let Value(v As Long)\r\n    m = v\r\nEnd Property",
                  "Sub Square()\r\nEnd Sub",
              }));
    EXPECT_EQ(f.combo.ListIndex(), 0);
    // The hints tell the entries a property shares apart.
    std::vector<std::string> hints;
    // The tooltips pair each procedure's kind with its name, which is what tells the two Value
    // entries apart.
    for (int i = 0; i < f.combo.ListCount(); ++i) hints.push_back(f.combo.ItemToolTip(i));
    EXPECT_EQ(hints, (std::vector<std::string>{"Function Square", "Sub Hello", "Property Get Value",
                                               "Property Let Value", "Sub Square"}));
    EXPECT_TRUE(f.prompts.shown.empty());
    // Read in an instance of its own, closed without saving and quit: never changed.
    EXPECT_EQ(f.excel.calls, (std::vector<std::string>{"Create", std::string("Open ") + kBook, "DisplayAlerts False",
                                                       "Close without saving", "Quit"}));
}

// Three loads on one form: a full list, a one-procedure list, and a workbook whose only procedure
// is in a sheet.
TEST(LoadMacroToCombo, EachLoadReplacesTheWholeDescriptor) {
    ScriptedForm f;
    f.excel.files[kBook] = MacroBook();
    f.excel.files["/macros/Other.xlsm"].components = {{"M", vbext_ct_StdModule, {"Sub Only()", "  Beep", "End Sub"}}};
    f.excel.files["/macros/Nothing.xlsm"].components = {{"Sheet1", vbext_ct_Document, {"Sub InSheet()", "End Sub"}}};

    Loaded(f, kBook);
    // A selection made before a load does not survive it: the next list selects its first entry
    // again.
    f.combo.SetListIndex(3);
    Loaded(f, "/macros/Other.xlsm");
    EXPECT_EQ(f.ComboEntries(), std::vector<std::string>{"Only"});
    EXPECT_EQ(f.form.MacroCodes, std::vector<std::string>{"Sub Only()\r\n  Beep\r\nEnd Sub"});
    EXPECT_EQ(f.combo.ListIndex(), 0);

    Loaded(f, "/macros/Nothing.xlsm");
    EXPECT_TRUE(f.ComboEntries().empty());
    EXPECT_TRUE(f.form.MacroCodes.empty());
    // MacroOrigins is emptied along with the entries and the texts.
    EXPECT_TRUE(f.form.MacroOrigins.empty());
    EXPECT_EQ(f.combo.ListIndex(), -1);
    // Procedures only in a sheet's module: the list is empty, and says why.
    EXPECT_EQ(f.Seen(),
              std::vector<std::string>{MacroListEmptyMessage("/macros/Nothing.xlsm", kNoStandardModuleProcedures)});
}

TEST(LoadMacroToCombo, AWorkbookThatDoesNotOpenIsToldOnceAndEmptiesTheList) {
    // A path that is not among the scripted files, and an empty path, are each loaded after a good
    // load.
    for (std::string path : {std::string("/macros/missing.xls"), std::string("")}) {
        ScriptedForm f;
        f.excel.files[kBook] = MacroBook();
        Loaded(f, kBook);
        f.excel.calls.clear();
        Loaded(f, path);
        // Told as plainly as a locked project, once: the steps that needed the
        // workbook are not taken.
        ASSERT_EQ(f.Seen().size(), 1u) << path;
        // The message begins with the reason-less header and goes on to give a reason, so it is
        // longer than the header.
        EXPECT_EQ(f.Seen()[0].rfind(MacroListEmptyMessage(path, ""), 0), 0u) << f.Seen()[0];
        EXPECT_GT(f.Seen()[0].size(), MacroListEmptyMessage(path, "").size()) << path;
        EXPECT_TRUE(f.prompts.Reports().empty()) << path;
        EXPECT_TRUE(f.ComboEntries().empty());
        EXPECT_TRUE(f.form.MacroCodes.empty());
        EXPECT_EQ(f.combo.ListIndex(), -1);
    }
}

TEST(LoadMacroToCombo, RefusedAccessAsksOnceAndOpensTheSearchOnlyOnYes) {
    // The question is asked once and the instance is quit either way; only Yes opens an address.
    for (int answer : {ui::vbNo, ui::vbYes}) {
        ScriptedForm f;
        f.excel.files[kBook] = MacroBook();
        f.excel.files[kBook].refuseAccess = true;
        f.prompts.msgBoxAnswers = {answer};
        Loaded(f, kBook);

        ASSERT_EQ(f.prompts.shown.size(), 1u);
        EXPECT_EQ(f.prompts.shown[0].text,
                  "Programmatic Access to Visual Basic Project is not trusted.\r\n\r\n"
                  "Would you like me to open Google to show you how to solve this error?");
        EXPECT_EQ(f.prompts.shown[0].style, ui::vbYesNo);
        EXPECT_EQ(f.prompts.shown[0].title, "Tolvarin");
        EXPECT_TRUE(f.ComboEntries().empty());
        EXPECT_EQ(f.combo.ListIndex(), -1);
        EXPECT_EQ(f.excel.quits, 1);
        if (answer == ui::vbYes) {
            ASSERT_EQ(f.shell.opened.size(), 1u);
            const std::string& address = f.shell.opened[0];
            // Only the scheme and the part after the host are checked: the path and query of the
            // search.
            EXPECT_EQ(address.substr(0, 8), "https://");
            EXPECT_EQ(address.substr(address.find('/', 8) + 1),
                      "search?q=programmatic+access+to+visual+basic+project+is+not+trusted"
                      "&oq=programattic+access+to+visual+basic+project+is+not+trusted");
        } else {
            EXPECT_TRUE(f.shell.opened.empty());
        }
    }
}

TEST(LoadMacroToCombo, AProjectUnreadableForAnyOtherReasonGivesAnEmptyListAndSaysWhy) {
    // A locked project, and one the engine finds damaged: neither is refused access.
    for (long number : {errors::kProjectLocked, errors::kEngineFailure}) {
        ScriptedForm f;
        f.excel.files[kBook] = MacroBook();
        f.excel.files[kBook].projectFailure = number;
        Loaded(f, kBook);
        EXPECT_EQ(f.Seen(), std::vector<std::string>{std::string("No macros can be listed from \"") + kBook +
                                                     "\".\r\n\r\nThe project is locked"})
            << number;
        EXPECT_EQ(f.prompts.shown.at(0).style, ui::vbOKOnly + ui::vbExclamation);
        EXPECT_TRUE(f.ComboEntries().empty());
        // The instance is still quit once after the failure.
        EXPECT_EQ(f.excel.quits, 1);
    }
}

TEST(LoadMacroToCombo, AModuleWhoseCodeCannotBeReadIsReportedOnceAndTheNextModulesStillCount) {
    ScriptedForm f;
    f.excel.files[kBook] = MacroBook();
    // Index 1 is Tools, the module with Square and Hello.
    f.excel.files[kBook].components[1].unreadable = true;  // Tools
    Loaded(f, kBook);
    // Seen records the report by its place tag; the description, checked next, names the module
    // and the workbook.
    EXPECT_EQ(f.Seen(), std::vector<std::string>{"report ExcelExtract.LoadMacroToCombo 114"});
    // The report names the module and the workbook.
    EXPECT_EQ(f.ReportDescriptions().front(),
              std::string("The code of Tools cannot be read (in module Tools of \"") + kBook + "\").");
    // Loading goes on past Tools: More's three procedures are listed, and the first is selected.
    EXPECT_EQ(f.ComboEntries(), (std::vector<std::string>{"Value", "Value", "Square"}));
    EXPECT_EQ(f.form.MacroCodes.size(), 3u);
    EXPECT_EQ(f.combo.ListIndex(), 0);
}

TEST(LoadMacroToCombo, AComponentWhoseTypeCannotBeReadIsReportedAndReadAsAStandardModule) {
    // A failing test at 112 goes on into 114, as if the component were a standard
    // module: a sheet's procedure is then listed, and the next modules still are.
    ScriptedForm f;
    ScriptedFile& file = f.excel.files[kBook];
    file.components = {
        {"Sheet1", vbext_ct_Document, {"Sub InSheet()", "End Sub"}},
        {"Tools", vbext_ct_StdModule, {"Sub Next()", "End Sub"}},
    };
    // Reading the sheet's type fails, so the report at 112 is made and the sheet's code is read as
    // if it were a standard module.
    file.components[0].typeUnreadable = true;
    Loaded(f, kBook);
    EXPECT_EQ(f.Seen(), std::vector<std::string>{"report ExcelExtract.LoadMacroToCombo 112"});
    // The sheet's procedure is listed first, followed by the next module's.
    EXPECT_EQ(f.ComboEntries(), (std::vector<std::string>{"InSheet", "Next"}));
    EXPECT_EQ(f.form.MacroCodes, (std::vector<std::string>{"Sub InSheet()\r\nEnd Sub", "Sub Next()\r\nEnd Sub"}));
}

}  // namespace
}  // namespace tolvarin

namespace tolvarin {
namespace {

// Module texts as people write them, each against the exact list and the exact
// stored texts: every procedure once, in module order, from its declaration
// through its End statement.
TEST(LoadMacroToCombo, ListsEveryProcedureOfTheModulesPeopleWrite) {
    // what names the case, lines are the module's code, and entries and texts are the list and the
    // stored texts expected for them.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> entries;
        std::vector<std::string> texts;
    };
    // The table covers several cases: a procedure on one line with a colon before End Sub counts
    // whole; End Sub in a string, in a comment, or on a comment line continued by "_" ends
    // nothing; an #If header above a declaration goes with its procedure; Declare lines give no
    // entry; and a procedure without End runs to the module's last line.
    const Case cases[] = {
        {"one-line procedures first, in the middle and last",
         {"Sub First(): MsgBox 1: End Sub", "Sub A()", "    x = 1", "End Sub", "Sub B(): End Sub", "Sub C()",
          "End Sub", "Sub Quick(): MsgBox \"hi\": End Sub"},
         {"First", "A", "B", "C", "Quick"},
         {"Sub First(): MsgBox 1: End Sub", "Sub A()\r\n    x = 1\r\nEnd Sub", "Sub B(): End Sub",
          "Sub C()\r\nEnd Sub", "Sub Quick(): MsgBox \"hi\": End Sub"}},
        {"a module that is one one-line procedure", {"Sub Only(): Beep: End Sub"}, {"Only"},
         {"Sub Only(): Beep: End Sub"}},
        {"property Get, Let and Set of one property",
         {"Private m As Object", "Property Get Item() As Object", "    Set Item = m", "End Property",
          "Property Let Item(v As Object)", "End Property", "Property Set Item(v As Object)", "    Set m = v",
          "End Property"},
         {"Item", "Item", "Item"},
         {"Property Get Item() As Object\r\n    Set Item = m\r\nEnd Property",
          "Property Let Item(v As Object)\r\nEnd Property",
          "Property Set Item(v As Object)\r\n    Set m = v\r\nEnd Property"}},
        {"line continuations in a declaration",
         {"Public Function Total(ByVal a As Long, _", "                      ByVal b As Long) _", "    As Long",
          "    Total = a + b", "End Function", "Private Sub Tail( _", ")", "End Sub"},
         {"Total", "Tail"},
         {"Public Function Total(ByVal a As Long, _\r\n                      ByVal b As Long) _\r\n    As Long\r\n"
          "    Total = a + b\r\nEnd Function",
          "Private Sub Tail( _\r\n)\r\nEnd Sub"}},
        {"line numbers before End Sub",
         {"Sub Numbered()", "10 x = 1", "20 End Sub", "Sub After()", "End Sub"},
         {"Numbered", "After"},
         {"Sub Numbered()\r\n10 x = 1\r\n20 End Sub", "Sub After()\r\nEnd Sub"}},
        {"a comment after End Sub",
         {"Sub Commented()", "End Sub: ' done", "Sub Later()", "End Sub ' also done", "' trailing", ""},
         {"Commented", "Later"},
         {"Sub Commented()\r\nEnd Sub: ' done", "Sub Later()\r\nEnd Sub ' also done"}},
        {"comments and blank lines above declarations",
         {"Option Explicit", "", "' Says hello.", "' Twice.", "", "Sub Hello()", "    MsgBox \"hello\"", "End Sub",
          "", "' Says bye.", "Rem really", "Sub Bye()", "End Sub", "' trailing", ""},
         {"Hello", "Bye"},
         {"Sub Hello()\r\n    MsgBox \"hello\"\r\nEnd Sub", "Sub Bye()\r\nEnd Sub"}},
        {"End Sub in strings and comments ends nothing",
         {"Sub Tricky()", "    s = \"End Sub\" ' End Sub", "    ' End Sub _", "    End Sub continues the comment",
          "End Sub", "Sub Plain()", "End Sub"},
         {"Tricky", "Plain"},
         {"Sub Tricky()\r\n    s = \"End Sub\" ' End Sub\r\n    ' End Sub _\r\n    End Sub continues the comment\r\n"
          "End Sub",
          "Sub Plain()\r\nEnd Sub"}},
        {"Declare statements and conditional compilation",
         {"#If VBA7 Then", "Private Declare PtrSafe Sub Sleep Lib \"kernel32\" (ByVal ms As Long)", "#Else",
          "Private Declare Sub Sleep Lib \"kernel32\" (ByVal ms As Long)", "#End If", "Sub Pause()", "#If Mac Then",
          "    Application.Wait Now + TimeSerial(0, 0, 1)", "#Else", "    Sleep 1000", "#End If", "End Sub"},
         {"Pause"},
         {"Sub Pause()\r\n#If Mac Then\r\n    Application.Wait Now + TimeSerial(0, 0, 1)\r\n#Else\r\n    Sleep 1000\r\n"
          "#End If\r\nEnd Sub"}},
        {"a header written per platform comes with its procedure, first or later in the module",
         {"' 64-bit or not", "#If VBA7 Then", "Sub Wait(ByVal ms As LongPtr)", "#Else", "Sub Wait(ByVal ms As Long)",
          "#End If", "    Sleep ms", "End Sub", "' next", "  #If Win64 Then", "Function Handle() As LongLong",
          "  #Else", "Function Handle() As Long", "  #End If", "End Function", ""},
         {"Wait", "Handle"},
         {"#If VBA7 Then\r\nSub Wait(ByVal ms As LongPtr)\r\n#Else\r\nSub Wait(ByVal ms As Long)\r\n#End If\r\n"
          "    Sleep ms\r\nEnd Sub",
          "  #If Win64 Then\r\nFunction Handle() As LongLong\r\n  #Else\r\nFunction Handle() As Long\r\n  #End If\r\n"
          "End Function"}},
        {"modifiers and a static function",
         {"Public Sub P()", "End Sub", "Private Static Function S() As Long", "End Function", "Friend Sub F()",
          "End Sub"},
         {"P", "S", "F"},
         {"Public Sub P()\r\nEnd Sub", "Private Static Function S() As Long\r\nEnd Function", "Friend Sub F()\r\nEnd Sub"}},
        {"a module of declarations only",
         {"Option Explicit", "Public Const Rate = 3", "Declare Function GetTickCount Lib \"kernel32\" () As Long",
          "' no procedures here"},
         {},
         {}},
        {"a procedure without End Sub runs to the module's end",
         {"Sub Done()", "End Sub", "Sub Unfinished()", "    x = 1"},
         {"Done", "Unfinished"},
         {"Sub Done()\r\nEnd Sub", "Sub Unfinished()\r\n    x = 1"}},
    };
    // Each case is one standard module, Module1, in the main workbook.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedForm f;
        // The whole component list is replaced, so only this case's module is read.
        f.excel.files[kBook].components = {{"Module1", vbext_ct_StdModule, c.lines}};
        Loaded(f, kBook);
        EXPECT_EQ(f.ComboEntries(), c.entries);
        EXPECT_EQ(f.form.MacroCodes, c.texts);
        // Only a module without procedures says so.
        EXPECT_EQ(f.prompts.shown.size(), c.entries.empty() ? 1u : 0u);
    }
}

}  // namespace
}  // namespace tolvarin
