/*
 * Fixed answers: every file test is false, colours and icon are untouched, and the hand cursor is
 * Qt's pointing hand for any path.
 */
#include "app/WindowLook.h"

#include <QCursor>
#include <QIcon>
#include <QWidget>

namespace tolvarin {

bool FileExists(const std::string&) { return false; }
void ApplyFormColors(QWidget*) {}
QIcon ApplicationIcon() { return {}; }
QCursor LoadHandCursor(const std::string&) { return QCursor(Qt::PointingHandCursor); }

}  // namespace tolvarin
