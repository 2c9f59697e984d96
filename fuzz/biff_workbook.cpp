// Workbook streams from untrusted files: reading must fail cleanly or succeed,
// and whatever reads must also link, giving a stream that reads back with the
// same sheets and the project tied in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/biff/WorkbookStream.h"

using namespace tolvarin::excelfile::biff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> stream(data, data + size);
    WorkbookInfo info;
    try {
        info = ReadWorkbookGlobals(stream);
    } catch (const tolvarin::Failure&) {
        return 0;
    }
    std::vector<std::string> codeNames;
    for (std::size_t i = 0; i < info.sheets.size(); ++i) codeNames.push_back("Sheet" + std::to_string(i + 1));
    // A stream that reads links: a Failure here escapes and is reported as a finding.
    const std::vector<std::uint8_t> linked = LinkVbaProject(stream, "ThisWorkbook", codeNames);
    const WorkbookInfo after = ReadWorkbookGlobals(linked);
    if (after.sheets.size() != info.sheets.size() || !after.hasObProj) std::abort();
    return 0;
}
