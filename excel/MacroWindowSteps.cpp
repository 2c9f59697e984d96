/*
 * Builds the load and close handlers for the macro code window and the macro access help window,
 * and makes the code window's caption from a procedure's heading. Each handler runs as numbered
 * steps under its own procedure location. Both load handlers share the same look steps, and the
 * help window then also sets its caption.
 */
#include "excel/MacroWindowSteps.h"

#include "base/ErrorReport.h"
#include "base/ProcedureLocation.h"
#include "base/WindowLook.h"
#include "platform/excelfile/vba/SourceGrammar.h"

namespace tolvarin {

namespace {

// The steps both windows start with; the hand shows over the button only, the
// window's own surface keeps the arrow.
void LoadLook(AppContext& form, Steps& steps, ui::FormWindow& window) {
    steps.Run(100, [&] { window.ApplyFormColors(); });
    steps.Run(102, [&] { window.ShowApplicationIcon(); });
    // Step 106 runs only when the cursor file is found in the program folder; otherwise it is
    // skipped.
    if (steps.Test(104, [&] { return FileExists(form.ProgramFolder + "/HAND-M.CUR"); }))
        steps.Run(106, [&] { window.SetCloseButtonHandPointer(form.ProgramFolder); });
}

}  // namespace

ui::FormHandlers MacroCodeWindowHandlers(AppContext& form) {
    ui::FormHandlers handlers;
    // The handlers capture form by reference, so the context must outlive them.
    handlers.Load = [&form](ui::FormWindow& window) {
        Steps steps(form, ProcedureLocation("Form2", "Form_Load"));
        LoadLook(form, steps, window);
    };
    handlers.CloseClick = [&form](ui::FormWindow& window) {
        Steps steps(form, ProcedureLocation("Form2", "PushButton3_Click"));
        steps.Run(100, [&] { window.Close(); });
    };
    return handlers;
}

ui::FormHandlers MacroAccessHelpWindowHandlers(AppContext& form) {
    ui::FormHandlers handlers;
    handlers.Load = [&form](ui::FormWindow& window) {
        Steps steps(form, ProcedureLocation("Form3", "Form_Load"));
        LoadLook(form, steps, window);
        steps.Run(108, [&] { window.SetCaption("Tolvarin"); });
    };
    handlers.CloseClick = [&form](ui::FormWindow& window) {
        Steps steps(form, ProcedureLocation("Form3", "PushButton3_Click"));
        steps.Run(100, [&] { window.Close(); });
    };
    return handlers;
}

std::string MacroCodeCaption(const std::string& procedureText) {
    const std::string heading = excelfile::vba::ProcedureHeading(procedureText);
    return heading.empty() ? "Macro Code" : "Macro Code - " + heading;
}

}  // namespace tolvarin
