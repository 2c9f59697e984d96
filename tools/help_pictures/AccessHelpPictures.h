#pragma once
// The two pictures of the macro access help window, as this tool draws them:
// where the setting that trusts access to the code project lives in Excel 2010
// and in Excel 2003, the box ticked and circled in red.
#include <QImage>

namespace tolvarin {

// Excel 2010's options, Trust Center, macro settings page: 1094 x 765 pixels.
QImage DrawExcel2010AccessPicture();

// Excel 2003's security dialog, trusted publishers tab: 384 x 378 pixels.
QImage DrawExcel2003AccessPicture();

}  // namespace tolvarin
