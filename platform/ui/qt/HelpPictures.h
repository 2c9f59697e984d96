#pragma once
// The pictures of the macro access help window, drawn once into data/help by
// tools/help_pictures and built into the program, so the window shows them wherever
// it runs from.
#include <QPixmap>

namespace tolvarin::ui {

// Excel 2010's options, Trust Center, macro settings page: 1094 x 765 pixels.
QPixmap Excel2010AccessPicture();

// Excel 2003's security dialog, trusted publishers tab: 384 x 378 pixels.
QPixmap Excel2003AccessPicture();

}  // namespace tolvarin::ui
