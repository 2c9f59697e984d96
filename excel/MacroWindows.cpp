/*
 * Showing either macro window, or closing them, does nothing here: each body is empty.
 */
#include "excel/MacroWindows.h"

namespace tolvarin {

void ShowMacroCodeWindow(AppContext&, QWidget*, const std::string&) {}
void ShowMacroAccessHelpWindow(AppContext&, QWidget*) {}
void CloseMacroWindows() {}

}  // namespace tolvarin
