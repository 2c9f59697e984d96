#pragma once
// The windows beside the main one: the macro code window (Form2) and the macro
// access help window (Form3), each with one instance at a time.
#include <string>

#include "platform/ui/FormWindow.h"

class QWidget;

namespace tolvarin::ui {

// Loads Form2, puts the text into it and shows it modally over the owner.
void ShowCodeWindow(FormHandlers handlers, QWidget* owner, const std::string& text, const std::string& caption);

// Shows the one Form3 without waiting; shows it again when it is open.
void ShowAccessHelpWindow(FormHandlers handlers, QWidget* owner);

// Closes Form2 and Form3 if they are open.
void CloseFormWindows();

}  // namespace tolvarin::ui
