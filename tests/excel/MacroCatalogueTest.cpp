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

const char* const kBook = "/macros/Book1.xls";

// Documents, classes, empty and declaration-only modules give no entry; comments
// above a procedure, blank lines between and after procedures, property pairs and a
// name used in two modules all occur.
ScriptedFile MacroBook() {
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

ScriptedForm& Loaded(ScriptedForm& f, const std::string& path) {
    f.text.SetText(path);
    LoadMacroToCombo(f.form);
    return f;
}

TEST(LoadMacroToCombo, ListsTheProceduresOfStandardModulesWithTheirExactTexts) {
    ScriptedForm f;
    f.excel.files[kBook] = MacroBook();
    Loaded(f, kBook);

    EXPECT_EQ(f.ComboEntries(), (std::vector<std::string>{"Square", "Hello", "Value", "Value", "Square"}));
    EXPECT_EQ(f.form.MacroCodes,
              (std::vector<std::string>{
                  "Function Square(x)\r\n    Square = x * x\r\nEnd Function",
                  "Sub Hello()\r\n    MsgBox \"hi\"\r\nEnd Sub",
                  "Property Get Value() As Long\r\n    Value = m\r\nEnd Property",
                  "Property Let Value(v As Long)\r\n    m = v\r\nEnd Property",
                  "Sub Square()\r\nEnd Sub",
              }));
    EXPECT_EQ(f.combo.ListIndex(), 0);
    EXPECT_TRUE(f.prompts.shown.empty());
    // Read in an instance of its own, closed without saving and quit: never changed.
    EXPECT_EQ(f.excel.calls, (std::vector<std::string>{"Create", std::string("Open ") + kBook, "DisplayAlerts False",
                                                       "Close without saving", "Quit"}));
}

TEST(LoadMacroToCombo, EachLoadReplacesTheWholeDescriptor) {
    ScriptedForm f;
    f.excel.files[kBook] = MacroBook();
    f.excel.files["/macros/Other.xlsm"].components = {{"M", vbext_ct_StdModule, {"Sub Only()", "  Beep", "End Sub"}}};
    f.excel.files["/macros/Nothing.xlsm"].components = {{"Sheet1", vbext_ct_Document, {"Sub InSheet()", "End Sub"}}};

    Loaded(f, kBook);
    f.combo.SetListIndex(3);
    Loaded(f, "/macros/Other.xlsm");
    EXPECT_EQ(f.ComboEntries(), std::vector<std::string>{"Only"});
    EXPECT_EQ(f.form.MacroCodes, std::vector<std::string>{"Sub Only()\r\n  Beep\r\nEnd Sub"});
    EXPECT_EQ(f.combo.ListIndex(), 0);

    Loaded(f, "/macros/Nothing.xlsm");
    EXPECT_TRUE(f.ComboEntries().empty());
    EXPECT_TRUE(f.form.MacroCodes.empty());
    EXPECT_EQ(f.combo.ListIndex(), -1);
    EXPECT_TRUE(f.prompts.shown.empty());
}

TEST(LoadMacroToCombo, AWorkbookThatDoesNotOpenIsReportedStepByStepAndEmptiesTheList) {
    for (std::string path : {std::string("/macros/missing.xls"), std::string("")}) {
        ScriptedForm f;
        f.excel.files[kBook] = MacroBook();
        Loaded(f, kBook);
        f.excel.calls.clear();
        Loaded(f, path);
        EXPECT_EQ(f.Seen(), (std::vector<std::string>{
                                "report ExcelExtract.LoadMacroToCombo 104", "report ExcelExtract.LoadMacroToCombo 106",
                                "report ExcelExtract.LoadMacroToCombo 138", "report ExcelExtract.LoadMacroToCombo 140",
                                "report ExcelExtract.LoadMacroToCombo 142"}))
            << path;
        EXPECT_TRUE(f.ComboEntries().empty());
        EXPECT_TRUE(f.form.MacroCodes.empty());
        EXPECT_EQ(f.combo.ListIndex(), -1);
    }
}

TEST(LoadMacroToCombo, RefusedAccessAsksOnceAndOpensTheSearchOnlyOnYes) {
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
            EXPECT_EQ(address.substr(0, 8), "https://");
            EXPECT_EQ(address.substr(address.find('/', 8) + 1),
                      "search?q=programmatic+access+to+visual+basic+project+is+not+trusted"
                      "&oq=programattic+access+to+visual+basic+project+is+not+trusted");
        } else {
            EXPECT_TRUE(f.shell.opened.empty());
        }
    }
}

TEST(LoadMacroToCombo, AProjectUnreadableForAnyOtherReasonGivesAnEmptyListQuietly) {
    ScriptedForm f;
    f.excel.files[kBook] = MacroBook();
    f.excel.files[kBook].projectFailure = errors::kProjectLocked;
    Loaded(f, kBook);
    EXPECT_TRUE(f.prompts.shown.empty());
    EXPECT_TRUE(f.ComboEntries().empty());
    EXPECT_EQ(f.excel.quits, 1);
}

TEST(LoadMacroToCombo, AModuleWhoseCodeCannotBeReadIsReportedOnceAndTheNextModulesStillCount) {
    ScriptedForm f;
    f.excel.files[kBook] = MacroBook();
    f.excel.files[kBook].components[1].unreadable = true;  // Tools
    Loaded(f, kBook);
    EXPECT_EQ(f.Seen(), std::vector<std::string>{"report ExcelExtract.LoadMacroToCombo 114"});
    EXPECT_EQ(f.ComboEntries(), (std::vector<std::string>{"Value", "Value", "Square"}));
    EXPECT_EQ(f.form.MacroCodes.size(), 3u);
    EXPECT_EQ(f.combo.ListIndex(), 0);
}

}  // namespace
}  // namespace tolvarin
