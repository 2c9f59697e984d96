/*
 * Creates new Excel instances through the context's factory, checks at startup that one can be
 * made, and opens a workbook in a fresh instance, with templates opened for editing rather than as
 * unsaved copies. A null factory and a factory that returns no application both become
 * CannotCreateObject failures. CheckExcelInstalled swallows any such failure and tells the user
 * instead, while OpenWorkbookInNewExcel passes every failure on to its caller.
 */
#include "excel/ExcelInstances.h"

#include <algorithm>
#include <cctype>

#include "platform/excelfile/WorkbookFormatTable.h"
#include "platform/excelfile/text/Ascii.h"

namespace tolvarin {

namespace {

const char* const kExcelMissingMessage =
    "Error 842001. A normal instance of Excel could not be created."
    "\r\n\r\n"
    "1. Please make sure Excel is installed on this computer."
    "\r\n\r\n"
    "2. Please open Excel normally and make sure a blank spreadsheet opens immediately without any "
    "interrupting window (such as an Excel file recovery window)."
    "\r\n\r\n"
    "3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens normally "
    "without any interrupting messages."
    "\r\n\r\n"
    "4. All versions of Excel are supported by this software except for the rare Excel Starter and "
    "Student editions.";

// Both kinds of null fail with the same kind, so callers need test for only one.
std::shared_ptr<excelfile::Application> CreateExcelApplication(excelfile::ExcelFactory* excel) {
    if (excel == nullptr) throw Failure(FailureKind::CannotCreateObject, {}, {});
    auto application = excel->CreateApplication();
    if (!application) throw Failure(FailureKind::CannotCreateObject, {}, {});
    return application;
}

// A tail longer than the text gives false before compare is reached, so the offset never goes
// below zero.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void CheckExcelInstalled(AppContext& form) {
    std::shared_ptr<excelfile::Application> application;
    try {
        application = CreateExcelApplication(form.Excel);
    } catch (...) {
        application.reset();  // a failed creation counts as no instance
    }
    if (application) return;  // dropped here, never quit: nothing was started for the user

    form.Prompts->MsgBox(kExcelMissingMessage, ui::vbOKOnly);
    // EndProgram may be unset; the function then simply returns after the message, as it does
    // after a successful check.
    if (form.EndProgram) form.EndProgram();
}

bool IsTemplatePath(const std::string& path) {
    // For example, "a.x" passes this check, while "ab" fails with InvalidCall before any format is
    // looked at.
    if (path.size() < 3) throw Failure(FailureKind::InvalidCall, {}, {});
    const std::string lower = excelfile::text::AsciiLower(path);
    // Templates open editable, in place; otherwise Excel hands back an unsaved
    // copy whose later save cannot go back to the file. The name's last letters
    // decide, dot or not.
    for (const excelfile::WorkbookFormat& format : excelfile::kWorkbookFormats)
        if (format.isTemplate && EndsWith(lower, std::string(format.extension.substr(1)))) return true;
    return false;
}

std::shared_ptr<excelfile::Application> OpenWorkbookInNewExcel(AppContext& form, const std::string& path) {
    return OpenWorkbookInNewExcel(form.Excel, path);
}

// Nothing here catches, so a failure in creation, in the template test or in Open reaches the
// caller.
std::shared_ptr<excelfile::Application> OpenWorkbookInNewExcel(excelfile::ExcelFactory* excel, const std::string& path) {
    auto application = CreateExcelApplication(excel);
    bool isTemplate = IsTemplatePath(path);
    if (isTemplate)
        application->Workbooks()->Open(path, true);
    else
        application->Workbooks()->Open(path);
    return application;
}

}  // namespace tolvarin
