#include "batch/MacroTransfer.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/excelfile/text/Utf8Path.h"

#include "base/ErrorReport.h"
#include "batch/PresentMacro.h"
#include "platform/excelfile/LockFiles.h"
#include "platform/shell/SpreadsheetPrograms.h"

namespace tolvarin {

namespace {

using excelfile::Need;

std::string SelectedMacroCode(AppContext& form) {
    long item = static_cast<long>(form.Combo1->ListIndex()) + 1;  // MacroCodes is counted from 1
    if (item < 1 || item > static_cast<long>(form.MacroCodes.size()))
        throw Failure(FailureKind::SubscriptOutOfRange, {}, {});
    return form.MacroCodes[static_cast<std::size_t>(item - 1)];
}

}  // namespace

std::optional<MacroText> MacroToAdd(AppContext& form) {
    if (form.RunOptions.macro) return form.RunOptions.macro;
    try {
        return MacroText{SelectedMacroCode(form), {}};
    } catch (...) {
        return std::nullopt;  // reported at step 108, where the text is used
    }
}

Transfer TransferMacro(FailureSink& sink, const RunOptions& options, const std::optional<MacroText>& macro,
                       const std::shared_ptr<excelfile::Workbook>& workbook) {
    Steps steps(sink, kAddSelectedMacroToExcelLocation);
    bool transferred = true;
    auto run = [&](long statement, const std::function<void()>& step) {
        if (!steps.Run(statement, step)) transferred = false;
    };
    Transfer done;

    // The macro is known before the module is added: a module added for a missing
    // selection would stay in the workbook empty.
    std::shared_ptr<excelfile::VBProject> project;
    std::shared_ptr<excelfile::VBComponent> component;
    std::shared_ptr<excelfile::CodeModule> codeModule;
    run(100, [&] { project = Need(workbook).VBProject(); });
    if (macro && (options.skipPresent || options.replace)) {
        // A look that fails cannot tell whether the macro is there: nothing is added.
        std::optional<PresentProcedure> present;
        if (!steps.Run(101, [&] { present = FindPresentProcedure(Need(project), macro->code); })) return done;
        if (present && present->sameText) return {TransferResult::AlreadyPresent, {}};
        if (present && options.replace) {
            if (!steps.Run(108, [&] { ReplaceProcedure(*present, macro->code); })) return done;
            return {TransferResult::Replaced, {}};
        }
    }
    if (macro) {
        run(102, [&] { component = Need(project).VBComponents()->Add(excelfile::vbext_ct_StdModule); });
        run(104, [&] { codeModule = Need(component).CodeModule(); });
    }
    run(108, [&] {
        if (!macro) throw Failure(FailureKind::SubscriptOutOfRange, {}, {});
        Need(codeModule).AddFromString(macro->code);
        if (!macro->exportedSource.empty()) codeModule->KeepAttributesOf(macro->exportedSource);
    });
    codeModule.reset();
    if (!transferred) return done;
    done.result = TransferResult::Added;
    // Only a name to tell: the module holds the macro whatever its name reads.
    try {
        done.moduleName = Need(component).Name();
    } catch (...) {
        done.moduleName.clear();
    }
    return done;
}

TransferResult AddSelectedMacroToExcel(AppContext& form, const std::shared_ptr<excelfile::Workbook>& workbook) {
    FormFailures failures(form);
    return TransferMacro(failures, form.RunOptions, MacroToAdd(form), workbook).result;
}

bool CopyHoldsSelectedMacro(AppContext& form, const std::string& copyPath) {
    const std::optional<MacroText> macro = MacroToAdd(form);
    return macro && CopyHoldsMacro(form.Excel, copyPath, macro->code);
}

bool CopyHoldsMacro(excelfile::ExcelFactory* excel, const std::string& copyPath, const std::string& code) {
    // A link, even to a copy holding the macro, is no copy this run would have made.
    std::error_code error;
    const auto copyType = std::filesystem::symlink_status(excelfile::text::PathFromUtf8(copyPath), error).type();
    if (copyType != std::filesystem::file_type::regular ||
        excel == nullptr)
        return false;
    std::shared_ptr<excelfile::Application> application;
    bool holds = false;
    try {
        application = excel->CreateApplication();
        auto copy = Need(application).Workbooks()->OpenReadOnly(copyPath);
        const std::optional<PresentProcedure> present = FindPresentProcedure(Need(Need(copy).VBProject()), code);
        holds = present && present->sameText;
    } catch (...) {
        holds = false;  // what cannot be read is not known to hold the macro
    }
    try {
        if (application) application->Quit();
    } catch (...) {
        // Nothing of the copy was changed, so there is nothing to lose on quitting.
    }
    return holds;
}

bool IsExcelRunning(shell::Shell* shell) {
    try {
        return shell != nullptr && shell->IsSpreadsheetProgramRunning();
    } catch (...) {
        return false;
    }
}

std::vector<HeldOpenWorkbook> WorkbooksHeldOpen(const ui::ListView& list) {
    std::vector<HeldOpenWorkbook> held;
    try {
        std::vector<std::string> paths;
        for (int row = 1; row <= list.Count(); ++row) paths.push_back(list.Text(row));
        std::vector<std::optional<std::string>> lockFiles = excelfile::FindLockFiles(paths);
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (lockFiles[i]) held.push_back({std::move(paths[i]), std::move(*lockFiles[i])});
    } catch (...) {
        // Like the look at running programs, this look only ever adds a warning.
    }
    return held;
}

namespace {

// One line per workbook held open, each told by describe, at most kMostHeldOpenListed.
std::string HeldOpenLines(const std::vector<HeldOpenWorkbook>& heldOpen,
                          const std::function<std::string(const HeldOpenWorkbook&)>& describe) {
    std::string lines;
    const std::size_t listed = std::min(heldOpen.size(), kMostHeldOpenListed);
    for (std::size_t i = 0; i < listed; ++i) lines += "\r\n" + describe(heldOpen[i]);
    if (heldOpen.size() > listed) lines += "\r\nand " + std::to_string(heldOpen.size() - listed) + " more";
    return lines;
}

}  // namespace

std::string OpenExcelQuestion(const std::vector<HeldOpenWorkbook>& heldOpen) {
    std::string text = kOpenExcelQuestion;
    if (heldOpen.empty()) return text;
    return text + "\r\n" + HeldOpenLines(heldOpen, [](const HeldOpenWorkbook& held) { return held.workbook; });
}

std::string OpenSpreadsheetQuestion(bool running, const std::vector<shell::SpreadsheetProcess>& programs,
                                    const std::vector<HeldOpenWorkbook>& heldOpen) {
    std::string text;
    if (!programs.empty()) {
        text = programs.size() == 1 ? "A spreadsheet program is running: " : "Spreadsheet programs are running: ";
        for (std::size_t i = 0; i < programs.size(); ++i)
            text += (i == 0 ? "" : ", ") + shell::DescribeSpreadsheetProcess(programs[i]);
        text += ".\rIt may hold workbooks of the list open. It is recommended that you close it first.";
    } else if (running) {
        text = "A spreadsheet program is running.\rIt may hold workbooks of the list open. It is recommended that "
               "you close it first.";
    }
    if (!heldOpen.empty()) {
        if (!text.empty()) text += "\r\n\r\n";
        text += "Open in another program (a lock file is beside each):";
        text += HeldOpenLines(heldOpen, [](const HeldOpenWorkbook& held) {
            const auto lockName = excelfile::text::PathFromUtf8(held.lockFile).filename();
            return held.workbook + " (" + excelfile::text::Utf8FromPath(lockName) + ")";
        });
    }
    return text + "\r\n\r\nWould you like to proceed anyway?";
}

bool CancelForOpenExcel(AppContext& form) {
    const bool running = IsExcelRunning(form.Shell);
    const std::vector<HeldOpenWorkbook> heldOpen = WorkbooksHeldOpen(*form.ListView1);
    if (!running && heldOpen.empty()) return false;
#ifdef _WIN32
    const std::string question = OpenExcelQuestion(heldOpen);
#else
    // Here Excel's name and Task Manager would point the user to what is not there.
    std::vector<shell::SpreadsheetProcess> programs;
    try {
        if (running) programs = form.Shell->SpreadsheetProgramsRunning();
    } catch (...) {
        programs.clear();  // the question is asked all the same, only without the names
    }
    const std::string question = OpenSpreadsheetQuestion(running, programs, heldOpen);
#endif
    return form.Prompts->MsgBox(question, ui::vbYesNo) != ui::vbYes;
}

}  // namespace tolvarin
