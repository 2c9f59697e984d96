#pragma once
// What the save tests do to a workbook: read its components, and add a macro as a
// run does (a new standard module, Save, Quit).
#include <string>
#include <vector>

#include "platform/excelfile/ExcelFileEngine.h"

namespace tolvarin::excelfile::testing {

inline const std::string kMacro =
    "Sub Hello()\r\n"
    "    ' says hello\r\n"
    "    MsgBox \"Hello from Tolvarin\"\r\n"
    "End Sub";

struct Component {
    std::string name;
    int type;
    std::string code;
};

inline std::vector<Component> Read(const std::string& path) {
    auto excel = MakeExcelFileFactory()->CreateApplication();
    auto components = excel->Workbooks()->Open(path)->VBProject()->VBComponents();
    std::vector<Component> all;
    for (long i = 1; i <= components->Count(); ++i) {
        auto component = components->Item(i);
        auto code = component->CodeModule();
        all.push_back({component->Name(), component->Type(), code->Lines(1, code->CountOfLines())});
    }
    excel->Quit();
    return all;
}

// Returns the new module's name.
inline std::string AddMacro(const std::string& path, const std::string& text = kMacro) {
    auto excel = MakeExcelFileFactory()->CreateApplication();
    auto workbooks = excel->Workbooks();
    workbooks->Open(path);
    auto book = workbooks->Item(workbooks->Count());
    auto component = book->VBProject()->VBComponents()->Add(vbext_ct_StdModule);
    component->CodeModule()->AddFromString(text);
    const std::string name = component->Name();
    book->Save();
    excel->Quit();
    return name;
}

}  // namespace tolvarin::excelfile::testing
