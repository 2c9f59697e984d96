/*
 * Adds the workbooks picked in the multi-select open dialog. The dialog hands back one string:
 * either a single full path, or the folder followed by each picked name, separated by NUL
 * characters. SplitAtNul cuts that string into parts, and the loop joins the folder with each
 * name. A selection too long for the dialog's buffer is caught and explained instead of reported.
 */
#include "filelist/AddFilesDialog.h"

#include <vector>

#include "base/ErrorReport.h"
#include "base/ProcedureLocation.h"
#include "filelist/PathSeparators.h"
#include "platform/Failure.h"

namespace tolvarin {

namespace {

// Always returns at least one part. "a\0b" gives {"a","b"}, a trailing NUL gives an empty last
// part, and "" gives {""}.
std::vector<std::string> SplitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\0', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The platform's separator, where the dialog's folder and a picked name are joined.
constexpr const char* kSeparator = "/";

}  // namespace

void PushButton3_Click(AppContext& form) {
    ui::FileDialog& dialog = *form.CommonDialog1;
    Steps steps(form, ProcedureLocation("Form1", "PushButton3_Click"));
    // Cleared first, so a cancelled dialog leaves it empty and the click ends at the empty test.
    steps.Run(104, [&] { dialog.FileName = ""; });
    steps.Run(106, [&] { dialog.Flags = kAddFilesFlags; });
    steps.Run(108, [&] { dialog.DialogTitle = "Add File(s) - Hold Ctrl to select multiple files"; });
    steps.Run(110, [&] { dialog.Filter = "Excel Files (*.xl*)|*.xl*"; });
    bool tooMany = false;
    steps.Run(112, [&] {
        try {
            dialog.ShowOpen();
        } catch (const Failure& failure) {
            // Any other failure is thrown on to the step.
            if (failure.Number() != errors::kDialogResultTooLong) throw;
            tooMany = true;
        }
    });
    if (tooMany) {
        form.Prompts->MsgBox("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.",
                             ui::vbOKOnly);
        return;
    }
    if (steps.Test(114, [&] { return dialog.FileName.empty(); })) return;
    std::vector<std::string> parts;
    steps.Run(116, [&] { parts = SplitAtNul(dialog.FileName); });
    // A single part means one file was picked, and the part is its whole path.
    if (steps.Test(118, [&] { return parts.size() == 1; })) {
        std::string path;
        steps.Run(120, [&] { path = parts.at(0); });
        steps.Run(122, [&] { form.ListView1->Add(path); });
        return;
    }
    // Part 0 is the folder. "/\0a.xls" joins to "//a.xls", which the clean-up turns into "/a.xls".
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string path;
        steps.Run(136, [&] { path = parts.at(0) + kSeparator + parts.at(i); });
        steps.Run(138, [&] { path = CollapseDoubleBackslashes(path); });
        steps.Run(140, [&] { form.ListView1->Add(path); });
    }
}

}  // namespace tolvarin
