#pragma once
// The file list: its rows, their removal and clearing, and the rule of the mouse
// gesture that moves a row by swapping texts.
#include <string>

#include "base/AppContext.h"
#include "filelist/PathSeparators.h"
#include "platform/ui/ListEvents.h"
#include "platform/ui/RepeatingTimer.h"

namespace tolvarin {

using ui::kDeleteKeyCode;

// "Clear List" on more than this many rows can be taken back: fewer are quickly
// added again, more may have taken a long scan to gather.
constexpr int kMostRowsClearedForGood = 20;

// How often a row held at the list's edge travels one row further: about the pace
// of a held arrow key.
constexpr int kEdgeCarryIntervalMs = 60;

// Removes the selected rows unless the window is busy, the list is empty or no row is selected.
void RemoveSelectedRows(AppContext& form);
void ListView1_DblClick(AppContext& form);
// Acts on the Delete key (46) in any shift state, and on Ctrl+Z.
void ListView1_KeyDown(AppContext& form, int keyCode, int shift);
// "Clear List".
void PushButton5_Click(AppContext& form);
// Puts back the rows "Clear List" took, with their statuses, when the list has not
// changed since; true when it did.
bool UndoClearList(AppContext& form);

// One step of the move gesture: the carried row and the row under the pointer swap
// texts, and statuses, unless the texts are equal. Returns true when they swapped;
// the hit row is then selected.
bool SwapCarriedRow(ui::ListView& list, int dragIndex, int hitIndex);

// The carried row passes every row between it and hitIndex in turn, each by the
// swap of one step, so the rows it passes keep their order; it stops before a row
// of equal text, as a single step would. Returns where the carried row ends.
int CarryThrough(ui::ListView& list, int dragIndex, int hitIndex);

// After a swap onto hitIndex, the row to scroll into view: the row above when the
// pointer is within the band at the top of the list's viewport, the row below when
// it is within the band at the bottom; 0 for none.
int RowToRevealAfterSwap(int hitIndex, int rowCount, int pointerY, int viewportHeight, int band);

// The edge the pointer rests at: -1 the top band (or above the list), 1 the bottom
// band (or below it), 0 neither.
int EdgeOfPointer(int pointerY, int viewportHeight, int band);

// The list's handlers for its events on the main window: the pointer rule, removal,
// the gesture's swaps, and drops handed on; failures go to the error report.
// edgeTimer carries a row held still at an edge of the list further.
ui::ListEventHandlers FileListEventHandlers(AppContext& form, ui::RepeatingTimer& edgeTimer);

}  // namespace tolvarin
