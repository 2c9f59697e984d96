#pragma once
// The BIFF8 Workbook stream of a .xls: what the engine needs to know of it, and
// the one change it makes: tying a new VBA project in.
#include <cstdint>
#include <string>
#include <vector>

namespace tolvarin::excelfile::biff {

struct SheetInfo {
    std::string name;      // UTF-8
    std::string codeName;  // "" when the sheet has none
    int sheetType = 0;     // BoundSheet8 dt: 0 worksheet or dialog, 1 macro sheet, 2 chart, 6 VB module
};

struct WorkbookInfo {
    std::string codeName;  // the workbook's CodeName, "" when none
    std::vector<SheetInfo> sheets;
    bool hasObProj = false;
};

// Throws Failure for an encrypted stream (FilePass), an older BIFF version, or damage.
WorkbookInfo ReadWorkbookGlobals(const std::vector<std::uint8_t>& stream);

// The stream with an ObProj record and CodeName records for the workbook and each
// sheet added where missing; every stream offset that the insertions move (sheet
// positions, index and shared-string tables) moved with them.
std::vector<std::uint8_t> LinkVbaProject(const std::vector<std::uint8_t>& stream,
                                         const std::string& workbookCodeName,
                                         const std::vector<std::string>& sheetCodeNames);

}  // namespace tolvarin::excelfile::biff
