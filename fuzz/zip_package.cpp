// ZIP packages from untrusted workbooks: opening, reading every part and reading
// the package's structure parts fail cleanly or succeed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/ooxml/PackageParts.h"
#include "platform/excelfile/ooxml/ZipPackage.h"

using namespace tolvarin::excelfile::ooxml;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        ZipPackage package(std::vector<std::uint8_t>(data, data + size), "fuzzed.xlsx");
        for (const auto& name : package.EntryNames()) {
            std::string text;
            try {
                text = package.ReadText(name);
            } catch (const tolvarin::Failure&) {
                continue;
            }
            // A part that is not well-formed XML is refused; the next part is still tried.
            try {
                ContentTypeOf(text, "xl/workbook.xml");
                ReadRelationships(text);
                auto info = ReadWorkbookPart(text);
                SheetCodeName(text);
                std::string id;
                AddRelationship(text, reltype::kVbaProject, "vbaProject.bin", id);
                SetWorkbookCodeName(text, "ThisWorkbook");
                SetSheetCodeName(text, "Sheet1");
            } catch (const tolvarin::Failure&) {
            }
        }
        package.PutText("xl/vbaProject.bin", "x");
        package.Write();
    } catch (const tolvarin::Failure&) {
    }
    return 0;
}
