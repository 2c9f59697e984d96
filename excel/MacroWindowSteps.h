#pragma once
// The logic of the macro code window (Form2) and the macro access help window
// (Form3): their loading steps, their Close buttons, the code window's caption.
#include <string>

#include "base/AppContext.h"
#include "platform/ui/FormWindow.h"

namespace tolvarin {

ui::FormHandlers MacroCodeWindowHandlers(AppContext& form);
ui::FormHandlers MacroAccessHelpWindowHandlers(AppContext& form);

// Names the procedure's kind and name in the caption ("Macro Code - Property
// Let Value"), so the entries a property shares in the macro list can be told apart.
std::string MacroCodeCaption(const std::string& procedureText);

}  // namespace tolvarin
