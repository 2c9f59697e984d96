// Draws the two pictures of the macro access help window into PNG files, once: the
// program shows the files and needs no painter of its own for them.
//   cmake --build build --target draw_help_pictures && build/draw_help_pictures data/help
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cstdio>

#include "AccessHelpPictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_help_pictures FOLDER\n");
        return 2;
    }
    // Text needs a font database, which needs an application; no window is opened.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool saved = tolvarin::DrawExcel2010AccessPicture().save(folder + "/excel2010-access.png") &&
                       tolvarin::DrawExcel2003AccessPicture().save(folder + "/excel2003-access.png");
    if (!saved) std::fprintf(stderr, "draw_help_pictures: cannot write into %s\n", argv[1]);
    return saved ? 0 : 1;
}
