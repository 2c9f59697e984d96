#pragma once
// The windows beside the main one: the macro code window (modal, read-only text to
// select and copy) and the macro access help window (one at a time, with its two
// pictures), each closed by its Close button or Escape.
#include <windows.h>

#include <string>

#include "platform/ui/FormWindow.h"

namespace tolvarin::ui {

// Loads the code window, puts the text into it and shows it modally over the owner.
void ShowCodeWindow(FormHandlers handlers, HWND owner, const std::string& text, const std::string& caption);

// Shows the one help window without waiting; brings it forward when it is open. Its
// pictures are read from the help folder under the program folder.
void ShowAccessHelpWindow(FormHandlers handlers, HWND owner, const std::string& programFolder);

// Closes both windows if they are open.
void CloseFormWindows();

// The open code window and help window, for tests; nullptr when none.
HWND OpenCodeWindow();
HWND OpenHelpWindow();

}  // namespace tolvarin::ui
