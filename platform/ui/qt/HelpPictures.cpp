#include "platform/ui/qt/HelpPictures.h"

#include <QtGlobal>

// A static library's resources are registered only when asked for by name, and the
// name must be used outside any namespace.
static void RegisterHelpPictures() { Q_INIT_RESOURCE(HelpPictures); }

namespace tolvarin::ui {

namespace {

QPixmap Resource(const char* name) {
    static const bool registered = (RegisterHelpPictures(), true);
    (void)registered;
    return QPixmap(QString(":/help/") + name);
}

}  // namespace

QPixmap Excel2010AccessPicture() { return Resource("excel2010-access.png"); }

QPixmap Excel2003AccessPicture() { return Resource("excel2003-access.png"); }

}  // namespace tolvarin::ui
