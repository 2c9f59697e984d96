// tolvarin.exe: the desktop program on Windows.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/StartUp.h"
#include "app/UnavailableExcel.h"
#include "app/win32/Form1.h"
#include "filelist/CommandLineFiles.h"
#include "platform/excelfile/ExcelFileEngine.h"
#include "platform/excelfile/text/WidePaths.h"
#include "platform/settings/win32/RegistrySettingsStore.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/shell/UserSamples.h"
#include "platform/ui/win32/DesktopShell.h"
#include "platform/ui/win32/Win32Prompts.h"

namespace {

using tolvarin::excelfile::text::Narrow;

// The arguments after the program's name, in UTF-8 whatever the code page.
std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i) result.push_back(Narrow(arguments[i]));
    if (arguments) LocalFree(arguments);
    return result;
}

}  // namespace

int main() {
    // The list view, the progress bar, the tooltips and the task dialogs.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The common item dialogs are COM objects and want a single-threaded apartment.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

    tolvarin::ui::Win32Prompts prompts;
    tolvarin::settings::RegistrySettingsStore settings;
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
    services.programFolder = tolvarin::shell::ProgramDataFolder(tolvarin::shell::ExecutableFolder());
    services.samplesFolder =
        tolvarin::shell::UserSamplesFolder(services.programFolder, tolvarin::shell::UserDataFolder());

    int code = 0;
    {
        tolvarin::Form1 form(services);
        form.Form_Load();
        tolvarin::AddCommandLineFiles(form.Context(), Arguments());
        code = form.Run();
    }
    if (com) CoUninitialize();
    return code;
}
