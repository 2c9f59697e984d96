#pragma once
// Where things are in a Workbook stream: the globals substream record by record,
// and for each sheet the few records that reading and linking need. Reading it
// checks the stream: a stream this returns for can be linked safely.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/excelfile/biff/Records.h"
#include "platform/excelfile/biff/WorkbookStream.h"

namespace tolvarin::excelfile::biff {

struct SheetLayout {
    SheetInfo info;
    std::uint16_t bofKind = 0;
    bool hasCodeName = false;
    std::uint32_t codeNameGoesAt = 0;  // where a new CodeName record is inserted
    std::uint32_t end = 0;             // just past the substream's EOF
    std::vector<Record> indexRecords;  // every Index, each holding absolute positions
};

struct WorkbookLayout {
    std::vector<Record> globals;  // BOF to EOF
    std::string codeName;
    bool hasCodeName = false;
    bool hasObProj = false;
    bool hasObNoMacros = false;
    std::uint32_t obProjGoesAt = 0;
    std::uint32_t codeNameGoesAt = 0;
    std::vector<Record> boundSheets;    // in sheet order, one per entry of `sheets`
    std::vector<Record> extSstRecords;  // each holding absolute positions of shared strings
    std::vector<SheetLayout> sheets;
};

// Throws Failure for an encrypted stream, an older BIFF version, or damage.
WorkbookLayout ReadWorkbookLayout(const std::vector<std::uint8_t>& stream);

}  // namespace tolvarin::excelfile::biff
