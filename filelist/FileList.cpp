#include "filelist/FileList.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/ErrorReport.h"
#include "base/ProcedureLocation.h"
#include "filelist/DragAndDrop.h"

namespace tolvarin {

namespace {

bool Busy(const AppContext& form) { return form.Pointer && form.Pointer->MousePointer() == ui::kPointerBusy; }

// The row carried while the button is held, and the edge it rests at.
struct HeldRow {
    int carried = 0;
    int edge = 0;
};

}  // namespace

void RemoveSelectedRows(AppContext& form) {
    if (Busy(form)) return;
    if (form.ListView1->Count() == 0) return;
    const std::vector<int> selected = form.ListView1->SelectedIndexes();
    // From the bottom up, so the indexes still to go keep pointing at their rows.
    for (auto row = selected.rbegin(); row != selected.rend(); ++row) form.ListView1->Remove(*row);
}

void ListView1_DblClick(AppContext& form) { RemoveSelectedRows(form); }

void ListView1_KeyDown(AppContext& form, int keyCode, int shift) {
    if (keyCode == kDeleteKeyCode) RemoveSelectedRows(form);
    else if (keyCode == ui::kZKeyCode && (shift & ui::kCtrlMask) != 0) UndoClearList(form);
}

void PushButton5_Click(AppContext& form) {
    Steps steps(form, ProcedureLocation("Form1", "PushButton5_Click"));
    steps.Run(100, [&] {
        if (form.Pointer->MousePointer() == ui::kPointerBusy) return;
        std::vector<ListRow> rows;
        const int count = form.ListView1->Count();
        if (count > kMostRowsClearedForGood)
            for (int row = 1; row <= count; ++row)
                rows.push_back({form.ListView1->Text(row), form.ListView1->Status(row)});
        form.ListView1->Clear();
        // Kept only once the list is cleared: the clearing is itself a change of the list.
        form.ClearedRows = std::move(rows);
    });
}

bool UndoClearList(AppContext& form) {
    if (Busy(form) || form.ClearedRows.empty()) return false;
    // A row added since, even one removed again, makes the cleared rows a thing of the past.
    if (form.ListView1->Count() != 0) {
        form.ClearedRows.clear();
        return false;
    }
    const std::vector<ListRow> rows = std::move(form.ClearedRows);
    form.ClearedRows.clear();
    for (const ListRow& row : rows) {
        form.ListView1->Add(row.text);
        form.ListView1->SetStatus(form.ListView1->Count(), row.status);
    }
    return true;
}

bool SwapCarriedRow(ui::ListView& list, int dragIndex, int hitIndex) {
    const std::string carried = list.Text(dragIndex);
    const std::string hit = list.Text(hitIndex);
    if (carried == hit) return false;
    const ui::RowStatus carriedStatus = list.Status(dragIndex);
    list.SetText(dragIndex, hit);
    list.SetStatus(dragIndex, list.Status(hitIndex));
    list.SetText(hitIndex, carried);
    list.SetStatus(hitIndex, carriedStatus);
    list.Select(hitIndex);
    return true;
}

int CarryThrough(ui::ListView& list, int dragIndex, int hitIndex) {
    const int step = hitIndex > dragIndex ? 1 : -1;
    int carried = dragIndex;
    while (carried != hitIndex && SwapCarriedRow(list, carried, carried + step)) carried += step;
    return carried;
}

int RowToRevealAfterSwap(int hitIndex, int rowCount, int pointerY, int viewportHeight, int band) {
    if (pointerY < band) return hitIndex >= 2 ? hitIndex - 1 : 0;
    if (pointerY >= viewportHeight - band) return rowCount >= hitIndex + 1 ? hitIndex + 1 : 0;
    return 0;
}

int EdgeOfPointer(int pointerY, int viewportHeight, int band) {
    if (pointerY < band) return -1;
    if (pointerY >= viewportHeight - band) return 1;
    return 0;
}

ui::ListEventHandlers FileListEventHandlers(AppContext& form, ui::RepeatingTimer& edgeTimer) {
    ui::ListEventHandlers handlers;
    auto held = std::make_shared<HeldRow>();
    const auto report = [&form](const char* handler) {
        // These handlers number no steps; the report names the handler and line 0.
        ShowErrorReport(*form.Prompts, ProcedureLocation("Form1", handler), 0, CurrentFailureDescription());
    };
    // One row further while the pointer rests at the edge, as if the list had
    // scrolled one row under it; at the list's end, or at a row of equal text, the
    // row stays put.
    const auto carryOnAtEdge = [&form, &edgeTimer, held, report] {
        try {
            ui::ListView& list = *form.ListView1;
            const int next = held->carried + held->edge;
            if (held->carried < 1 || held->carried > list.Count() || next < 1 || next > list.Count() ||
                !SwapCarriedRow(list, held->carried, next)) {
                edgeTimer.Stop();
                return;
            }
            held->carried = next;
            const int reveal = next + held->edge;
            list.EnsureVisible(reveal >= 1 && reveal <= list.Count() ? reveal : next);
        } catch (...) {
            edgeTimer.Stop();
            report("ListView1_MouseMove");
        }
    };
    handlers.MouseMove = [&form] {
        if (form.Pointer->MousePointer() != ui::kPointerBusy) form.Pointer->SetMousePointer(ui::kPointerDefault);
    };
    handlers.KeyDown = [&form](int keyCode, int shift) { ListView1_KeyDown(form, keyCode, shift); };
    handlers.DblClick = [&form] { ListView1_DblClick(form); };
    handlers.CarryOnto = [&form, &edgeTimer, held, carryOnAtEdge](int dragIndex, int hitIndex, int pointerY,
                                                                  int viewportHeight, int band) {
        ui::ListView& list = *form.ListView1;
        int carried = dragIndex;
        if (hitIndex != 0 && hitIndex != dragIndex) {
            carried = CarryThrough(list, dragIndex, hitIndex);
            const int reveal = carried == dragIndex
                                   ? 0
                                   : RowToRevealAfterSwap(carried, list.Count(), pointerY, viewportHeight, band);
            if (reveal) list.EnsureVisible(reveal);
        }
        held->carried = carried;
        // The hold starts over a row in the band: below the last row of a short list
        // nothing is hidden, and nothing is to be carried there. It goes on while the
        // pointer stays at that edge, past it too.
        const int edge = EdgeOfPointer(pointerY, viewportHeight, band);
        const bool holding = edgeTimer.Active() && held->edge == edge;
        if (edge == 0 || (hitIndex == 0 && !holding)) {
            edgeTimer.Stop();
        } else if (!holding) {
            held->edge = edge;
            edgeTimer.Start(kEdgeCarryIntervalMs, carryOnAtEdge);
        }
        return carried;
    };
    handlers.EndCarry = [&edgeTimer, held] {
        edgeTimer.Stop();
        *held = HeldRow{};
    };
    handlers.DragOver = [](bool offersFilePaths, int proposedEffect) {
        return ListView1_OLEDragOver(offersFilePaths, proposedEffect);
    };
    handlers.DragDrop = [&form](const std::vector<std::string>& paths) { ListView1_OLEDragDrop(form, paths); };
    handlers.ReportFailure = report;
    return handlers;
}

}  // namespace tolvarin
