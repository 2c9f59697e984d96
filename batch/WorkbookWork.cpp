#include "batch/WorkbookWork.h"

#include "batch/BatchRun.h"
#include "excel/ExcelInstances.h"
#include "platform/excelfile/WorkbookFormatTable.h"
#include "platform/excelfile/text/Utf8Path.h"

namespace tolvarin {

using excelfile::Need;

namespace {

// The macro-enabled copy beside path that a workbook of fileFormat would be saved
// as; "" for a format that needs none.
std::string MacroEnabledCopyPath(const std::string& path, int fileFormat) {
    const excelfile::WorkbookFormat* format = excelfile::FormatOfNumber(fileFormat);
    if (format == nullptr || format->copyExtension.empty()) return {};
    return excelfile::text::Utf8FromPath(
        excelfile::text::PathFromUtf8(path).replace_extension(excelfile::text::PathFromUtf8(format->copyExtension)));
}

}  // namespace

RowWork WorkbookWork::Do(const RowJob& job, FailureSink& sink, SaveHandOff& saves, const RowPace& pace) const {
    Steps steps(sink, kPushButton7Location);
    const auto paced = [&pace](long statement) {
        if (pace) pace(statement);
    };
    RowWork work;
    std::shared_ptr<excelfile::Workbook>& workbook = work.workbook;

    steps.Run(112, [&] { work.application = OpenWorkbookInNewExcel(excel_, job.path); });
    paced(114);
    steps.Run(116, [&] {
        auto workbooks = Need(work.application).Workbooks();
        workbook = workbooks->Item(workbooks->Count());
    });
    paced(118);
    steps.Run(120, [&] { work.transfer = TransferMacro(sink, options_, job.macro, workbook); });
    paced(0);
    steps.Run(122, [&] {
        excelfile::Workbook& opened = Need(workbook);
        // A failed transfer is not saved: the file keeps its previous content.
        if (work.transfer.result == TransferResult::NotDone) return;
        if (work.transfer.result == TransferResult::AlreadyPresent) return saves.AlreadyPresent(job.row, job.path);
        if (!excelfile::CanHoldMacros(opened.FileFormat())) {
            if (!job.asCopy) {
                // A workbook whose copy an earlier run saved with the macro needs no
                // second offer: it is told as present there.
                const std::string copy = MacroEnabledCopyPath(job.path, opened.FileFormat());
                if (options_.offerMacroEnabledCopies && job.macro && !copy.empty() &&
                    CopyHoldsMacro(excel_, copy, job.macro->code)) {
                    work.presentIn = copy;
                    return saves.AlreadyPresent(job.row, job.path);
                }
                work.refusedForFormat = true;  // refused by the save, as the format has no place for macros
            } else {
                const std::string copy = opened.SaveAsMacroEnabledCopy();
                // A re-run over finished work: the copy an earlier run saved holds the macro.
                const bool lookForPresent = options_.skipPresent || options_.replace;
                if (lookForPresent && job.macro && CopyHoldsMacro(excel_, copy, job.macro->code)) {
                    work.presentIn = copy;
                    return saves.AlreadyPresent(job.row, job.path);
                }
                work.savedAs = copy;
            }
        }
        saves.Save(workbook, job.row, job.path);
    });
    return work;
}

}  // namespace tolvarin
