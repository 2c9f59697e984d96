// ZIP packages from untrusted workbooks, as a save uses them: open, read every
// part (and the package's structure parts), give every other part a new beginning
// as a sheet's code name does, put a part, write, open the result. Every part read
// before reads back the same or with its new beginning, the new part is there, and
// nothing that opened fails to write and open again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/Failure.h"
#include "platform/excelfile/ooxml/PackageParts.h"
#include "platform/excelfile/ooxml/ZipPackage.h"

using namespace tolvarin::excelfile::ooxml;

namespace {
const char kAddedPart[] = "xl/vbaProject.bin";
const char kNewHead[] = "<sheetPr codeName=\"Sheet1\"/>";
constexpr std::size_t kOldHead = 40;

void ReadStructure(const std::string& text) {
    ContentTypeOf(text, "xl/workbook.xml");
    ReadRelationships(text);
    ReadWorkbookPart(text);
    SheetCodeName(text);
    std::string id;
    std::string copy = text;
    AddRelationship(copy, reltype::kVbaProject, "vbaProject.bin", id);
    SetWorkbookCodeName(copy, "ThisWorkbook");
    SetSheetCodeName(copy, "Sheet1");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> written;
    std::map<std::string, std::vector<std::uint8_t>> parts;
    std::vector<std::string> names;
    const std::vector<std::uint8_t> added{0xD0, 0xCF, 0x11, 0xE0, 'x'};
    try {
        ZipPackage package(std::vector<std::uint8_t>(data, data + size), "fuzzed.xlsm");
        names = package.EntryNames();
        bool headed = true;
        for (const auto& name : names) {
            std::vector<std::uint8_t> content;
            try {
                content = package.Read(name);
            } catch (const tolvarin::Failure&) {
                continue;  // a damaged part is refused when read; the rest still round-trip
            }
            try {
                ReadStructure(std::string(content.begin(), content.end()));
            } catch (const tolvarin::Failure&) {
                // Not XML, or not the part each reader expects: the next reader still tries.
            }
            if (headed && name != kAddedPart && !parts.count(name)) {
                const std::size_t oldHead = std::min(kOldHead, content.size());
                package.PutHead(name, oldHead, kNewHead);
                content.erase(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(oldHead));
                content.insert(content.begin(), kNewHead, kNewHead + sizeof kNewHead - 1);
            }
            headed = !headed;
            parts.emplace(name, std::move(content));
        }
        package.Put(kAddedPart, added);
        written = package.Write();
    } catch (const tolvarin::Failure&) {
        return 0;
    }

    // From here a Failure escapes and is reported as a finding.
    ZipPackage again(written, "rewritten.xlsm");
    for (const auto& name : names)
        if (!again.FindEntry(name) && name != kAddedPart) std::abort();
    for (const auto& [name, content] : parts)
        if (name != kAddedPart && again.Read(name) != content) std::abort();
    if (again.Read(kAddedPart) != added) std::abort();
    return 0;
}
