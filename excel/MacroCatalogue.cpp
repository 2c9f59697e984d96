#include "excel/MacroCatalogue.h"

#include <functional>

#include "base/ErrorReport.h"
#include "excel/ExcelInstances.h"
#include "platform/excelfile/vba/SourceGrammar.h"

namespace tolvarin {

namespace {

using excelfile::Need;

// Reads the procedures of one standard module. The first failure finishes the
// module: a code module that cannot be read would otherwise fail on every pass of
// the procedure loop without end.
void ReadModuleProcedures(AppContext& form, Steps& steps, const std::shared_ptr<excelfile::Workbook>& workbook,
                          long index) {
    // A failure inside a module says which module of which workbook, so the
    // report tells where to look; its number stays what it was.
    std::string where = "component " + std::to_string(index);
    std::string moduleName;
    const auto inModule = [&](const std::function<void()>& step) {
        return [&where, &form, step] {
            try {
                step();
            } catch (const Failure& failure) {
                std::string text = failure.what();
                while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
                throw Failure(failure.Number(), text + " (in " + where + " of \"" + form.Text1->Text() + "\").");
            }
        };
    };

    std::shared_ptr<excelfile::CodeModule> codeModule;
    if (!steps.Run(114, inModule([&] {
            auto component = Need(workbook).VBProject()->VBComponents()->Item(index);
            moduleName = component->Name();
            where = "module " + moduleName;
            codeModule = component->CodeModule();
        })))
        return;
    if (!steps.Run(116, inModule([&] { Need(codeModule); }))) return;
    excelfile::CodeModule& module = *codeModule;

    long line = 0;
    if (!steps.Run(118, inModule([&] { line = module.CountOfDeclarationLines() + 1; }))) return;
    for (;;) {
        // The module's last line may be a whole procedure ("Sub Quick(): End Sub"),
        // so the walk ends only past it.
        bool finished = false;
        if (!steps.Run(120, inModule([&] { finished = line > module.CountOfLines(); }))) return;
        if (finished) return;

        std::string name;
        int kind = 0;
        long firstLine = 0;
        long count = 0;
        std::string text;
        if (!steps.Run(122, inModule([&] { name = module.ProcOfLine(line, kind); }))) return;
        if (name.empty()) return;  // no procedure holds the line: nothing more to list
        if (!steps.Run(124, inModule([&] { firstLine = module.ProcStartLine(name, kind); }))) return;
        if (!steps.Run(126, inModule([&] { count = module.ProcCountLines(name, kind); }))) return;
        // The lines run from the procedure's first line, comments above the
        // declaration included, and the last procedure owns the lines after its
        // End. The stored text is the procedure's own: from its declaration, or
        // from the #If of a header written per platform (#If VBA7 ... #End If),
        // through the End statement, so that it compiles wherever it is added.
        if (!steps.Run(128, inModule([&] { text = excelfile::vba::ThroughEndStatement(module.Lines(firstLine, count)); })))
            return;
        if (!steps.Run(130, inModule([&] {
                form.MacroCodes.push_back(text);
                form.MacroOrigins.push_back({moduleName, name, kind});
            })))
            return;
        // The entry is found by the name; it shows which of a property's Get, Let and
        // Set it is, and its hint shows the heading.
        if (!steps.Run(132, inModule([&] {
                form.Combo1->AddItem(name);
                const int entry = form.Combo1->ListCount() - 1;
                form.Combo1->SetItemCaption(entry, MacroEntryCaption(name, kind));
                const std::string heading = excelfile::vba::ProcedureHeading(text);
                form.Combo1->SetItemToolTip(entry, heading.empty() ? name : heading);
            })))
            return;
        // The next procedure starts on the line after this one's last: stepping one
        // line further would pass over a procedure written on a single line.
        if (!steps.Run(134, inModule([&] {
                const long next = module.ProcStartLine(name, kind) + module.ProcCountLines(name, kind);
                if (next <= line)
                    throw Failure(FailureKind::Internal, {}, "the procedure at line " + std::to_string(line) +
                                                              " of the module does not end after it");
                line = next;
            })))
            return;
    }
}

}  // namespace

long CountProjectComponents(AppContext& form, const std::shared_ptr<excelfile::Workbook>& workbook,
                            std::string* unreadable, bool* refused) {
    long result = 0;
    try {
        result = Need(workbook).VBProject()->VBComponents()->Count();
    } catch (const Failure& failure) {
        if (failure.Kind() != FailureKind::AccessRefused) {
            if (unreadable != nullptr) *unreadable = failure.what();
        } else {
            if (refused != nullptr) *refused = true;
            try {
                if (form.Prompts->MsgBox(kProjectAccessQuestion, ui::vbYesNo) == ui::vbYes)
                    form.Shell->OpenAddress(kProjectAccessSearchAddress);
            } catch (...) {
                // This procedure reports nothing; a page that cannot be opened is skipped.
            }
        }
    } catch (const std::exception& failure) {
        if (unreadable != nullptr) *unreadable = failure.what();
    } catch (...) {
    }
    return result;
}

std::string MacroEntryCaption(const std::string& name, int kind) {
    switch (kind) {
        case excelfile::vbext_pk_Get: return name + " (Get)";
        case excelfile::vbext_pk_Let: return name + " (Let)";
        case excelfile::vbext_pk_Set: return name + " (Set)";
        default: return name;
    }
}

std::string MacroListEmptyMessage(const std::string& path, const std::string& why) {
    return "No macros can be listed from \"" + path + "\".\r\n\r\n" + why;
}

namespace {

// A workbook of a format without a place for macros opens with its sheets' modules
// and nothing else: that says nothing about the workbook the user meant to choose.
bool CannotHoldMacros(excelfile::Workbook& workbook) {
    try {
        return !excelfile::CanHoldMacros(workbook.FileFormat());
    } catch (...) {
        return false;
    }
}

}  // namespace

bool LoadMacroToCombo(AppContext& form) {
    // One load is one chain: a workbook that did not open is reported once, not
    // again by every step that needed it.
    FormFailures shown(form);
    FailureChain chain(shown);
    Steps steps(chain, kLoadMacroToComboLocation);
    std::shared_ptr<excelfile::Application> application;
    std::shared_ptr<excelfile::Workbook> workbook;
    long componentCount = 0;
    std::string unreadable;

    steps.Run(100, [&] { form.Combo1->Clear(); });
    steps.Run(102, [&] {
        form.MacroCodes.clear();
        form.MacroOrigins.clear();
    });
    // A file that does not open as a workbook is an expected condition, told as
    // plainly as a locked project is; only a fault of another kind is reported.
    std::string notOpened;
    steps.Run(104, [&] {
        try {
            application = OpenWorkbookInNewExcel(form, form.Text1->Text());
        } catch (const Failure& failure) {
            notOpened = failure.what();
        }
    });
    if (!notOpened.empty()) {
        steps.Run(148, [&] {
            form.Prompts->MsgBox(MacroListEmptyMessage(form.Text1->Text(), notOpened), ui::vbOKOnly + ui::vbExclamation);
        });
        return false;
    }
    steps.Run(106, [&] {
        auto workbooks = Need(application).Workbooks();
        workbook = workbooks->Item(workbooks->Count());
    });
    const bool opened = workbook != nullptr;
    bool refused = false;  // the user has been asked about the access already
    steps.Run(108, [&] { componentCount = CountProjectComponents(form, workbook, &unreadable, &refused); });
    if (opened && unreadable.empty() && CannotHoldMacros(*workbook)) unreadable = kCannotHoldMacros;
    for (long index = 1; index <= componentCount; ++index) {
        bool standardModule = steps.Test(112, [&] {
            return Need(workbook).VBProject()->VBComponents()->Item(index)->Type() == excelfile::vbext_ct_StdModule;
        });
        if (standardModule) ReadModuleProcedures(form, steps, workbook, index);
    }
    steps.Run(138, [&] { Need(application).SetDisplayAlerts(false); });
    steps.Run(140, [&] { Need(workbook).Close(false); });
    steps.Run(142, [&] { Need(application).Quit(); });
    steps.Run(144, [&] { workbook.reset(); });
    steps.Run(146, [&] { application.reset(); });
    if (steps.Test(148, [&] { return form.Combo1->ListCount() >= 1; })) {
        steps.Run(150, [&] { form.Combo1->SetListIndex(0); });
    } else if (opened && !refused) {
        // An empty list with no word would look like a failure, or like nothing happened.
        const std::string why = unreadable.empty() ? kNoStandardModuleProcedures : unreadable;
        steps.Run(148, [&] {
            form.Prompts->MsgBox(MacroListEmptyMessage(form.Text1->Text(), why), ui::vbOKOnly + ui::vbExclamation);
        });
    }
    return opened && unreadable.empty();
}

}  // namespace tolvarin
