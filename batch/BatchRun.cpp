#include "batch/BatchRun.h"

#include <memory>

#include "base/ErrorReport.h"
#include "batch/MacroTransfer.h"
#include "batch/RowSaves.h"
#include "excel/ExcelInstances.h"

namespace tolvarin {

using excelfile::Need;

std::string DoneMessage(long long changed, long long notChanged) {
    if (notChanged == 0) return "Done.";
    // "Done." alone after failures would tell the user a failed run succeeded.
    return "Done.\r\n\r\n" + std::to_string(changed) + " workbook(s) changed, " + std::to_string(notChanged) +
           " not changed.";
}

BatchOutcome RunBatch(AppContext& form, const BatchRowObserver& onRow) {
    Steps steps(*form.Prompts, kPushButton7Location);
    BatchOutcome outcome;

    if (steps.Test(100, [&] { return form.ListView1->Count() <= 0; })) {
        steps.Run(138, [&] { form.Prompts->MsgBox("You forgot to add Excel file(s)", ui::vbOKOnly); });
        return outcome;
    }
    if (steps.Test(102, [&] { return form.Combo1->ListCount() <= 0; })) {
        steps.Run(134, [&] { form.Prompts->MsgBox("No macro to apply.", ui::vbOKOnly); });
        steps.Run(136, [&] { form.Combo1->SetFocus(); });
        return outcome;
    }
    if (steps.Test(104, [&] { return CancelForOpenExcel(form); })) return outcome;

    outcome.ran = true;
    long long bound = 0;  // wide: a list of any length is worked through
    steps.Run(106, [&] { bound = form.ListView1->Count(); });
    RowSaves saves(
        form, [&](long long, const std::string&, const Failure& failure) { steps.Run(122, [&] { throw failure; }); },
        [&](long long row, const std::string& path, bool saved, const std::string&) {
            if (saved)
                ++outcome.changed;
            else
                ++outcome.notChanged;
            if (onRow) onRow(row, path, saved);
        });
    for (long long row = 1; row <= bound; ++row) {
        // Fresh for every row: a row whose workbook did not open must never reach
        // the workbook of the row before.
        std::string path;
        std::shared_ptr<excelfile::Application> application;
        std::shared_ptr<excelfile::Workbook> workbook;
        bool transferred = false;

        steps.Run(108, [&] { path = form.ListView1->Text(static_cast<int>(row)); });
        steps.Run(110, [&] { form.Pointer->SetMousePointer(ui::kPointerBusy); });
        steps.Run(112, [&] { application = OpenWorkbookInNewExcel(form, path); });
        steps.Run(114, [&] { form.Pointer->SetMousePointer(ui::kPointerBusy); });
        steps.Run(116, [&] {
            auto workbooks = Need(application).Workbooks();
            workbook = workbooks->Item(workbooks->Count());
        });
        steps.Run(118, [&] { form.Pointer->SetMousePointer(ui::kPointerBusy); });
        steps.Run(120, [&] { transferred = AddSelectedMacroToExcel(form, workbook); });
        steps.Run(122, [&] {
            excelfile::Workbook& opened = Need(workbook);
            // A failed transfer is not saved: the file keeps its previous content.
            if (!transferred) return;
            saves.Save(opened, row, path);
        });
        steps.Run(124, [&] { Need(application).Quit(); });
        steps.Run(126, [&] { application.reset(); });
        steps.Run(128, [&] { form.Pointer->SetMousePointer(ui::kPointerDefault); });

        saves.RowOver(row, path, "");
    }
    saves.Finish();
    steps.Run(132, [&] { form.Prompts->MsgBox(DoneMessage(outcome.changed, outcome.notChanged), ui::vbOKOnly); });
    return outcome;
}

void PushButton7_Click(AppContext& form) { RunBatch(form, nullptr); }

}  // namespace tolvarin
