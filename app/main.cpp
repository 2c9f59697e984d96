// tolvarin: the desktop program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "app/StartUp.h"
#include "app/UnavailableExcel.h"
#include "base/WindowLook.h"
#include "filelist/CommandLineFiles.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/settings/QtSettingsStore.h"
#include "platform/shell/DesktopShell.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/shell/UserSamples.h"
#include "platform/ui/QtPrompts.h"

namespace {

bool DisplayAvailable() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    if (!DisplayAvailable()) {
        std::cerr << "tolvarin: no display found, so the window cannot open here.\n"
                     "Use the command line program instead: tolvarin-cli --help\n";
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(tolvarin::kProductName);
    QApplication::setOrganizationName(tolvarin::settings::kApplicationName);
    QApplication::setWindowIcon(tolvarin::ApplicationIcon());
    // Ties the window to the installed desktop entry, whose icon the desktop then shows.
    QGuiApplication::setDesktopFileName(TOLVARIN_APP_ID);

    tolvarin::ui::QtPrompts prompts;
    tolvarin::settings::QtSettingsStore settings;
    tolvarin::shell::DesktopShell shell;
    tolvarin::Form1Services services;
    services.prompts = &prompts;
    services.settings = &settings;
    services.excel = tolvarin::MakeExcelFactoryOrUnavailable(&tolvarin::excelfile::MakeExcelFileFactory);
    services.shell = &shell;
    services.random = tolvarin::ClockSeededRandom();
    // Ending means ending now: nothing is saved or asked, and no window lingers.
    services.endProgram = [] {
        std::fflush(nullptr);
        std::_Exit(0);
    };
    services.programFolder =
        tolvarin::shell::ProgramDataFolder(QApplication::applicationDirPath().toStdString());
    services.samplesFolder = tolvarin::shell::UserSamplesFolder(services.programFolder, tolvarin::shell::UserDataFolder());

    tolvarin::Form1 form(services);
    form.Form_Load();
    // QApplication took its own options out of argv; what is left names workbooks.
    tolvarin::AddCommandLineFiles(form.Context(), std::vector<std::string>(argv + 1, argv + argc));
    form.show();
    return app.exec();
}
