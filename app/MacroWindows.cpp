/*
 * Opens and closes the macro code and access help windows through the toolkit's form windows,
 * handing each the handlers built from the shared context and the owner.
 */
#include "app/MacroWindows.h"

#include "excel/MacroWindowSteps.h"
#include "platform/ui/qt/FormWindows.h"

namespace tolvarin {

void ShowMacroCodeWindow(AppContext& form, QWidget* owner, const std::string& text) {
    // The caption comes from the code text itself.
    ui::ShowCodeWindow(MacroCodeWindowHandlers(form), owner, text, MacroCodeCaption(text));
}

void ShowMacroAccessHelpWindow(AppContext& form, QWidget* owner) {
    ui::ShowAccessHelpWindow(MacroAccessHelpWindowHandlers(form), owner);
}

void CloseMacroWindows() { ui::CloseFormWindows(); }

}  // namespace tolvarin
