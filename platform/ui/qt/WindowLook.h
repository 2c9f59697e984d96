#pragma once
// The look every window of the program shares.
#include <string>

class QCursor;
class QIcon;
class QWidget;

namespace tolvarin {

// The button-face background for the window and its option buttons, check boxes,
// frames and labels; other controls keep their colours.
void ApplyFormColors(QWidget* window);

// The icon every window of the program carries.
QIcon ApplicationIcon();

// The hand pointer from "HAND-M.CUR" in the program folder. Call only when the file exists.
QCursor LoadHandCursor(const std::string& programFolder);

}  // namespace tolvarin
