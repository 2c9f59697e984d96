#pragma once
// Every workbook format the engine reads, one row each: what its extension tells,
// which container holds it, Excel's number for it, and what a workbook of it can
// become. Every decision about a format's kind asks this table.
#include <array>
#include <string>
#include <string_view>

namespace tolvarin::excelfile {

// File formats (Excel's XlFileFormat numbers) of the kinds the engine reads.
constexpr int xlAddIn8 = 18;
constexpr int xlTemplate8 = 17;
constexpr int xlExcel12 = 50;
constexpr int xlOpenXMLWorkbook = 51;
constexpr int xlOpenXMLWorkbookMacroEnabled = 52;
constexpr int xlOpenXMLTemplateMacroEnabled = 53;
constexpr int xlOpenXMLTemplate = 54;
constexpr int xlOpenXMLAddIn = 55;
constexpr int xlExcel8 = 56;

enum class WorkbookContainer { Compound, Package };

struct WorkbookFormat {
    std::string_view extension;  // lower case, with its dot
    WorkbookContainer container;
    int fileFormat;
    bool isTemplate;
    bool canHoldMacros;
    // The extension of the macro-enabled copy a workbook of this format is saved
    // as (a workbook stays a workbook, a template a template); "" when it needs none.
    std::string_view copyExtension;
};

inline constexpr std::array<WorkbookFormat, 9> kWorkbookFormats = {{
    {".xls", WorkbookContainer::Compound, xlExcel8, false, true, ""},
    {".xlt", WorkbookContainer::Compound, xlTemplate8, true, true, ""},
    {".xla", WorkbookContainer::Compound, xlAddIn8, false, true, ""},
    {".xlsx", WorkbookContainer::Package, xlOpenXMLWorkbook, false, false, ".xlsm"},
    {".xlsm", WorkbookContainer::Package, xlOpenXMLWorkbookMacroEnabled, false, true, ""},
    {".xltx", WorkbookContainer::Package, xlOpenXMLTemplate, true, false, ".xltm"},
    {".xltm", WorkbookContainer::Package, xlOpenXMLTemplateMacroEnabled, true, true, ""},
    {".xlam", WorkbookContainer::Package, xlOpenXMLAddIn, false, true, ""},
    {".xlsb", WorkbookContainer::Package, xlExcel12, false, true, ""},
}};

// The row of a lower-case extension with its dot (".xlsm"), or nullptr.
constexpr const WorkbookFormat* FormatOfExtension(std::string_view extension) {
    for (const WorkbookFormat& format : kWorkbookFormats)
        if (format.extension == extension) return &format;
    return nullptr;
}

// The row of one of Excel's file format numbers, or nullptr.
constexpr const WorkbookFormat* FormatOfNumber(int fileFormat) {
    for (const WorkbookFormat& format : kWorkbookFormats)
        if (format.fileFormat == fileFormat) return &format;
    return nullptr;
}

// A number outside the table (a test double's) counts as able to hold macros:
// only the formats known to have no place for a VBA project are refused.
constexpr bool CanHoldMacros(int fileFormat) {
    const WorkbookFormat* format = FormatOfNumber(fileFormat);
    return format == nullptr || format->canHoldMacros;
}

// The extensions the engine handles, in the table's order, between spaces.
inline std::string HandledExtensions() {
    std::string list;
    for (const WorkbookFormat& format : kWorkbookFormats) {
        if (!list.empty()) list += ' ';
        list += format.extension;
    }
    return list;
}

}  // namespace tolvarin::excelfile
