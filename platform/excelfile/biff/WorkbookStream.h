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
    int hiddenState = 0;   // 0 visible, 1 hidden, 2 very hidden
    bool dialogSheet = false;        // a dt 0 sheet that is an Excel 5 dialog, not a worksheet
    std::uint32_t streamPosition = 0;  // BoundSheet8 lbPlyPos: where the sheet's BOF is
};

struct WorkbookInfo {
    std::string codeName;  // the workbook's CodeName, "" when none
    std::vector<SheetInfo> sheets;
    bool hasObProj = false;
    bool hasObNoMacros = false;  // the workbook says its project holds no macros
};

// Throws Failure for an encrypted stream (FilePass), an older BIFF version, or damage.
WorkbookInfo ReadWorkbookGlobals(const std::vector<std::uint8_t>& stream);

// Whether the VBA project gives this sheet a document module and so a code name:
// worksheets and chart sheets do; macro sheets, dialog sheets and VB module
// sheets do not. The format would allow a CodeName in a macro or dialog sheet,
// but Excel writes none there and its project holds no module for them, so a
// code name there would name a module that does not exist.
bool TakesCodeName(const SheetInfo& sheet);

// The stream with an ObProj record and CodeName records for the workbook and each
// sheet added where missing, and, when the project holds macros, without the
// ObNoMacros record; every stream offset that this moves (sheet positions, index
// and shared-string tables) moved with it.
// `sheetCodeNames` follows the sheet list's order; "" gives a sheet none, and a
// name for a sheet that already has one, or that takes none (TakesCodeName), is
// left unused. An existing workbook CodeName likewise stays. Throws Failure as
// ReadWorkbookGlobals does, and when the list's length is not the sheet count.
std::vector<std::uint8_t> LinkVbaProject(const std::vector<std::uint8_t>& stream,
                                         const std::string& workbookCodeName,
                                         const std::vector<std::string>& sheetCodeNames,
                                         bool projectHoldsMacros = true);

}  // namespace tolvarin::excelfile::biff
