#pragma once
// The file list: its rows, their removal and clearing, and the rule of the mouse
// gesture that moves a row by swapping texts.
#include <string>

#include "base/AppContext.h"
#include "filelist/PathSeparators.h"
#include "platform/ui/ListEvents.h"

namespace tolvarin {

using ui::kDeleteKeyCode;

// Removes the selected row unless the window is busy, the list is empty or no row is selected.
void RemoveSelectedRow(AppContext& form);
void ListView1_DblClick(AppContext& form);
// Acts on the Delete key (46) in any shift state.
void ListView1_KeyDown(AppContext& form, int keyCode, int shift);
// "Clear List".
void PushButton5_Click(AppContext& form);

// One step of the move gesture: the carried row and the row under the pointer swap
// texts unless the texts are equal. Returns true when they swapped; the hit row is then selected.
bool SwapCarriedRow(ui::ListView& list, int dragIndex, int hitIndex);

// After a swap onto hitIndex, the row to scroll into view: the row above when the
// pointer is within the band at the top of the list's viewport, the row below when
// it is within the band at the bottom; 0 for none.
int RowToRevealAfterSwap(int hitIndex, int rowCount, int pointerY, int viewportHeight, int band);

// The list's handlers for its events on the main window: the pointer rule, removal,
// the gesture's swaps, and drops handed on; failures go to the error report.
ui::ListEventHandlers FileListEventHandlers(AppContext& form);

}  // namespace tolvarin
