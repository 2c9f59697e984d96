/*
 * Declares the click handlers of the macro workbook panel's buttons, and the title its file dialog
 * shows.
 */
#pragma once
#include "base/AppContext.h"

namespace tolvarin {

constexpr const char* kMacroWorkbookDialogTitle = "Choose the Macro Workbook";

void PushButton1_Click(AppContext& form);  // "..."
void PushButton2_Click(AppContext& form);  // "View Code"
void PushButton4_Click(AppContext& form);  // "Help"

}  // namespace tolvarin
