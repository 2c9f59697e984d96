#include "filelist/FileList.h"


#include "base/ErrorReport.h"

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
    Steps steps(form, "in Pellquist2021/08/31.Form1.PushButton5_Click ");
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

}  // namespace tolvarin
