#include <gtest/gtest.h>

#include "base/ProcedureLocation.h"

namespace tolvarin {
namespace {

// Reports join the location and "at line N" with no space of their own.
TEST(ProcedureLocation, NamesTheModuleAndProcedureAndEndsInASpace) {
    EXPECT_EQ(ProcedureLocation("Form1", "PushButton7_Click"), "in Pellquist2021/08/31.Form1.PushButton7_Click ");
    EXPECT_EQ(ProcedureLocation("ExcelExtract", "AddSelectedMacroToExcel"),
              "in Pellquist2021/08/31.ExcelExtract.AddSelectedMacroToExcel ");
}

}  // namespace
}  // namespace tolvarin
