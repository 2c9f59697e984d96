#include "filelist/FileList.h"


#include "base/ErrorReport.h"
#include "base/ProcedureLocation.h"
#include "filelist/DragAndDrop.h"

namespace tolvarin {

void RemoveSelectedRow(AppContext& form) {
    if (form.Pointer && form.Pointer->MousePointer() == ui::kPointerBusy) return;
    if (form.ListView1->Count() == 0) return;
    const int selected = form.ListView1->SelectedIndex();
    if (selected == 0) return;
    form.ListView1->Remove(selected);
}

void ListView1_DblClick(AppContext& form) { RemoveSelectedRow(form); }

void ListView1_KeyDown(AppContext& form, int keyCode, int) {
    if (keyCode != kDeleteKeyCode) return;
    RemoveSelectedRow(form);
}

void PushButton5_Click(AppContext& form) {
    Steps steps(form, ProcedureLocation("Form1", "PushButton5_Click"));
    steps.Run(100, [&] {
        if (form.Pointer->MousePointer() != ui::kPointerBusy) form.ListView1->Clear();
    });
}

bool SwapCarriedRow(ui::ListView& list, int dragIndex, int hitIndex) {
    const std::string carried = list.Text(dragIndex);
    const std::string hit = list.Text(hitIndex);
    if (carried == hit) return false;
    list.SetText(dragIndex, hit);
    list.SetText(hitIndex, carried);
    list.Select(hitIndex);
    return true;
}

int RowToRevealAfterSwap(int hitIndex, int rowCount, int pointerY, int viewportHeight, int band) {
    if (pointerY < band) return hitIndex >= 2 ? hitIndex - 1 : 0;
    if (pointerY >= viewportHeight - band) return rowCount >= hitIndex + 1 ? hitIndex + 1 : 0;
    return 0;
}

ui::ListEventHandlers FileListEventHandlers(AppContext& form) {
    ui::ListEventHandlers handlers;
    handlers.MouseMove = [&form] {
        if (form.Pointer->MousePointer() != ui::kPointerBusy) form.Pointer->SetMousePointer(ui::kPointerDefault);
    };
    handlers.KeyDown = [&form](int keyCode, int shift) { ListView1_KeyDown(form, keyCode, shift); };
    handlers.DblClick = [&form] { ListView1_DblClick(form); };
    handlers.CarryOnto = [&form](int dragIndex, int hitIndex, int pointerY, int viewportHeight, int band) {
        if (!SwapCarriedRow(*form.ListView1, dragIndex, hitIndex)) return false;
        const int reveal = RowToRevealAfterSwap(hitIndex, form.ListView1->Count(), pointerY, viewportHeight, band);
        if (reveal) form.ListView1->EnsureVisible(reveal);
        return true;
    };
    handlers.DragOver = [](bool offersFilePaths, int proposedEffect) {
        return ListView1_OLEDragOver(offersFilePaths, proposedEffect);
    };
    handlers.DragDrop = [&form](const std::vector<std::string>& paths) { ListView1_OLEDragDrop(form, paths); };
    handlers.ReportFailure = [&form](const char* handler) {
        // These handlers number no steps; the report names the handler and line 0.
        ShowErrorReport(*form.Prompts, ProcedureLocation("Form1", handler), 0,
                        CurrentFailureDescription());
    };
    return handlers;
}

}  // namespace tolvarin
