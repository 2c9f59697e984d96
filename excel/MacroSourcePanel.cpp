#include "excel/MacroSourcePanel.h"

#include "base/ErrorReport.h"
#include "base/ProcedureLocation.h"
#include "excel/MacroCatalogue.h"

namespace tolvarin {

void PushButton1_Click(AppContext& form) {
    Steps steps(form, ProcedureLocation("Form1", "PushButton1_Click"));
    ui::FileDialog& dialog = *form.CommonDialog1;
    // The dialog opens at the macro workbook chosen before, in its folder.
    steps.Run(100, [&] { dialog.FileName = form.Text1->Text(); });
    // It chooses the macro workbook, not workbooks to change; and one only.
    steps.Run(102, [&] { dialog.DialogTitle = kMacroWorkbookDialogTitle; });
    steps.Run(104, [&] { dialog.Filter = "Excel Files (*.xl*)|*.xl*"; });
    steps.Run(106, [&] {
        // The dialog is shared with the add-files button, which turns multiple
        // selection on; here exactly one workbook may be chosen.
        dialog.Flags &= ~ui::cdlOFNAllowMultiselect;
        dialog.ShowOpen();
    });
    if (steps.Test(108, [&] { return dialog.FileName.empty(); })) return;
    steps.Run(110, [&] { form.Text1->SetText(dialog.FileName); });
    steps.Run(112, [&] { LoadMacroToCombo(form); });
}

void PushButton2_Click(AppContext& form) {
    Steps steps(form, ProcedureLocation("Form1", "PushButton2_Click"));
    int selected = -1;
    bool nothingSelected = false;
    // A selection that cannot be read goes on into the showing steps.
    steps.Run(100, [&] {
        selected = form.Combo1->ListIndex();
        nothingSelected = selected == -1;
    });
    if (nothingSelected) return;
    std::string text;
    steps.Run(102, [&] {
        if (selected < 0 || static_cast<std::size_t>(selected) >= form.MacroCodes.size())
            throw Failure(FailureKind::SubscriptOutOfRange, {}, {});
        text = form.MacroCodes[static_cast<std::size_t>(selected)];
    });
    steps.Run(104, [&] { form.ShowMacroCode(text); });
}

void PushButton4_Click(AppContext& form) {
    Steps steps(form, ProcedureLocation("Form1", "PushButton4_Click"));
    steps.Run(100, [&] { form.ShowMacroAccessHelp(); });
}

}  // namespace tolvarin
