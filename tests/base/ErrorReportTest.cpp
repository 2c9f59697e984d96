#include <gtest/gtest.h>

#include "base/ErrorReport.h"
#include "platform/Failure.h"
#include "support/ScriptedPrompts.h"

namespace tolvarin {
namespace {

TEST(ErrorReport, TextIsBuiltPieceByPiece) {
    EXPECT_EQ(ErrorReportText("File not found", "in Pellquist2021/08/31.Form1.Form_Load ", 106),
              std::string("File not found\r\nin Pellquist2021/08/31.Form1.Form_Load at line 106\r\r"
                          "Please email screenshot of this message to ") +
                  kSupportAddress);
    EXPECT_EQ(ErrorReportText("", "in X.Y.Z ", 100).substr(0, 2), "\r\n");
}

TEST(ErrorReport, ShownAsWarningWithItsOwnTitle) {
    testing::ScriptedPrompts prompts;
    prompts.SetApplicationTitle("Tolvarin");
    ShowErrorReport(prompts, "in A.B.C ", 102, "boom");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "Application Error");
    EXPECT_EQ(prompts.shown[0].style, 48);
}

TEST(Steps, FailingStepsAreReportedInOrderAndTheRestRuns) {
    testing::ScriptedPrompts prompts;
    Steps steps(prompts, "in P.F.Proc ");
    std::vector<int> ran;
    steps.Run(100, [&] { ran.push_back(100); });
    steps.Run(102, [&] { throw Failure(76, "Path not found"); });
    steps.Run(104, [&] { ran.push_back(104); });
    steps.Run(106, [&] { throw std::runtime_error("Overflow"); });
    steps.Run(108, [&] { ran.push_back(108); });
    EXPECT_EQ(ran, (std::vector<int>{100, 104, 108}));
    auto reports = prompts.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], ErrorReportText("Path not found", "in P.F.Proc ", 102));
    EXPECT_EQ(reports[1], ErrorReportText("Overflow", "in P.F.Proc ", 106));
}

TEST(Steps, FailingTestEntersTheGuardedSteps) {
    testing::ScriptedPrompts prompts;
    Steps steps(prompts, "in P.F.Proc ");
    bool entered = steps.Test(110, []() -> bool { throw Failure(5, "Invalid procedure call"); });
    EXPECT_TRUE(entered);
    EXPECT_FALSE(steps.Test(112, [] { return false; }));
    EXPECT_EQ(prompts.Reports().size(), 1u);
}

}  // namespace
}  // namespace tolvarin
