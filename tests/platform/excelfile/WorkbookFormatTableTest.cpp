#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/excelfile/WorkbookFormatTable.h"

namespace tolvarin::excelfile {
namespace {

// A format that cannot hold macros is saved as the macro-enabled row of its own kind
// (a workbook stays a workbook, a template a template); every other row needs no copy.
TEST(WorkbookFormatTable, EveryCopyIsAMacroEnabledFormatOfTheSameKind) {
    for (const WorkbookFormat& format : kWorkbookFormats) {
        SCOPED_TRACE(std::string(format.extension));
        EXPECT_EQ(format.canHoldMacros, format.copyExtension.empty());
        if (format.copyExtension.empty()) continue;
        const WorkbookFormat* copy = FormatOfExtension(format.copyExtension);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->canHoldMacros);
        EXPECT_EQ(copy->isTemplate, format.isTemplate);
        EXPECT_EQ(copy->container, format.container);
    }
}

TEST(WorkbookFormatTable, ExtensionsAndNumbersEachNameOneRow) {
    std::set<std::string_view> extensions;
    std::set<int> numbers;
    for (const WorkbookFormat& format : kWorkbookFormats) {
        EXPECT_TRUE(extensions.insert(format.extension).second) << format.extension;
        EXPECT_TRUE(numbers.insert(format.fileFormat).second) << format.fileFormat;
        EXPECT_EQ(FormatOfNumber(format.fileFormat), &format);
    }
    EXPECT_EQ(FormatOfExtension(".XLSM"), nullptr);  // callers lower the case first
    EXPECT_EQ(FormatOfExtension(".ods"), nullptr);
    EXPECT_EQ(HandledExtensions(), ".xls .xlt .xla .xlsx .xlsm .xltx .xltm .xlam .xlsb");
}

TEST(WorkbookFormatTable, OnlyXlsxAndXltxCannotHoldMacros) {
    EXPECT_FALSE(CanHoldMacros(xlOpenXMLWorkbook));
    EXPECT_FALSE(CanHoldMacros(xlOpenXMLTemplate));
    for (int number : {xlExcel8, xlTemplate8, xlAddIn8, xlExcel12, xlOpenXMLWorkbookMacroEnabled,
                       xlOpenXMLTemplateMacroEnabled, xlOpenXMLAddIn, 0, 6, -4143})
        EXPECT_TRUE(CanHoldMacros(number)) << number;
}

}  // namespace
}  // namespace tolvarin::excelfile
