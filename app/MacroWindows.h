#pragma once
// The macro code window (Form2) and the macro access help window (Form3).
#include <string>

#include "base/AppContext.h"

class QWidget;

namespace tolvarin {

// Loads Form2, puts the text into it and shows it modally over the owner.
void ShowMacroCodeWindow(AppContext& form, QWidget* owner, const std::string& text);

// Shows the one Form3 without waiting; shows it again when it is open.
void ShowMacroAccessHelpWindow(AppContext& form, QWidget* owner);

// Closes Form2 and Form3 if they are open.
void CloseMacroWindows();

}  // namespace tolvarin
