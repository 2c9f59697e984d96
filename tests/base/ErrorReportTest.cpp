/*
 * Checks how failures become reports: the text of an error report, the box that shows it, Steps
 * running numbered statements that go on past a failing one, FailureChain filtering a row's
 * failures, and ReportBoxes choosing between a plain box and a full report. Steps send each
 * failure either to a ReportBoxes over scripted prompts or to an AppContext. The AppContext hands
 * the failure to its Failures sink when one is set and shows a report box otherwise.
 * ScriptedPrompts records every box shown and answers from queued replies, which the assertions
 * read back.
 */
#include <gtest/gtest.h>

#include "base/ErrorReport.h"
#include "platform/Failure.h"
#include "support/ScriptedPrompts.h"

namespace tolvarin {
namespace {

TEST(ErrorReport, TextIsBuiltPieceByPiece) {
    // The description, CRLF, the location joined directly to "at line" and the statement number,
    // two CRs, then the support line ending in kSupportAddress; the location's own trailing space
    // separates it from "at line".
    EXPECT_EQ(ErrorReportText("File not found", "in Pellquist2021/08/31.Form1.Form_Load ", 106),
              std::string("File not found\r\nin Pellquist2021/08/31.Form1.Form_Load at line 106\r\r"
                          "Please email screenshot of this message to ") +
                  kSupportAddress);
    // An empty description still leaves the CRLF that opens the second line.
    EXPECT_EQ(ErrorReportText("", "in X.Y.Z ", 100).substr(0, 2), "\r\n");
}

TEST(ErrorReport, ShownAsWarningWithItsOwnTitle) {
    testing::ScriptedPrompts prompts;
    prompts.SetApplicationTitle("Tolvarin");
    ShowErrorReport(prompts, "in A.B.C ", 102, "boom");
    ASSERT_EQ(prompts.shown.size(), 1u);
    // The title stays "Application Error" whatever application title was set.
    EXPECT_EQ(prompts.shown[0].title, "Application Error");
    EXPECT_EQ(prompts.shown[0].style, 48);
}

TEST(Steps, FailingStepsAreReportedInOrderAndTheRestRuns) {
    testing::ScriptedPrompts prompts;
    ReportBoxes boxes(prompts);
    Steps steps(boxes, "in P.F.Proc ");
    std::vector<int> ran;
    // Each Run catches what its step throws, reports it under that step's number and returns, so
    // 104 and 108 still run; a std::runtime_error is reported by its message just like a Failure.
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
    ReportBoxes boxes(prompts);
    Steps steps(boxes, "in P.F.Proc ");
    // A predicate that throws counts as true, so the guarded steps are entered, and is reported;
    // one returning false gives false and no report.
    bool entered = steps.Test(110, []() -> bool { throw Failure(5, "Invalid procedure call"); });
    EXPECT_TRUE(entered);
    EXPECT_FALSE(steps.Test(112, [] { return false; }));
    EXPECT_EQ(prompts.Reports().size(), 1u);
}

// Records each failure passed to it and answers with a default-constructed choice.
struct CollectedFailures : FailureSink {
    std::vector<FailureReport> failures;
    ui::ReportChoice Report(const FailureReport& failure) override {
        failures.push_back(failure);
        return {};
    }
};

TEST(Steps, AFailureReachesTheFormsSinkAsAValueAndNoBoxIsShown) {
    testing::ScriptedPrompts prompts;
    CollectedFailures sink;
    AppContext form;
    form.Prompts = &prompts;
    form.Failures = &sink;
    // Steps over a form hand each failure to form.Failures while it is set; outside a run row
    // stays 0, and an exception without a number of its own gets number 0.
    Steps steps(form, "in P.F.Proc ");
    steps.Run(102, [] { throw Failure(errors::kPathNotFound, "Path not found"); });
    steps.Run(104, [] { throw std::runtime_error("no number"); });
    EXPECT_TRUE(prompts.shown.empty());
    ASSERT_EQ(sink.failures.size(), 2u);
    EXPECT_EQ(sink.failures[0].location, "in P.F.Proc ");
    EXPECT_EQ(sink.failures[0].statement, 102);
    EXPECT_EQ(sink.failures[0].number, errors::kPathNotFound);
    EXPECT_EQ(sink.failures[0].description, "Path not found");
    EXPECT_EQ(sink.failures[0].row, 0);
    EXPECT_EQ(sink.failures[1].number, 0);

    // Without a sink of its own, the form shows the report box.
    form.Failures = nullptr;
    Steps boxed(form, "in P.F.Proc ");
    boxed.Run(106, [] { throw Failure(errors::kPathNotFound, "Path not found"); });
    EXPECT_EQ(prompts.Reports(), std::vector<std::string>{ErrorReportText("Path not found", "in P.F.Proc ", 106)});
}

TEST(FailureChain, PassesTheFirstFailureAndLaterOnesOfAnotherKindButNotTheUnsetObjectsThatFollow) {
    CollectedFailures sink;
    // Sits between the steps and the sink and decides which of a row's failures pass on.
    FailureChain chain(sink);
    Steps steps(chain, "in P.F.Proc ");
    auto unset = [] { throw Failure(errors::kObjectNotSet, "Object variable or With block variable not set"); };
    steps.Run(100, unset);  // first in the chain: passed on, whatever its kind
    steps.Run(102, unset);
    steps.Run(104, [] { throw Failure(errors::kSubscriptOutOfRange, "Subscript out of range"); });
    // An unset object after the subscript failure is held back too, so only statements 100 and 104
    // reach the sink.
    steps.Run(106, unset);
    ASSERT_EQ(sink.failures.size(), 2u);
    EXPECT_EQ(sink.failures[0].statement, 100);
    EXPECT_EQ(sink.failures[1].statement, 104);
    EXPECT_EQ(chain.First()->statement, 100);

    chain.Restart();  // the next row starts a chain of its own
    steps.Run(108, unset);
    EXPECT_EQ(sink.failures.size(), 3u);
    EXPECT_EQ(chain.First()->statement, 108);
}

TEST(ReportBoxes, ARunsFailureGetsTheRunsBoxAndItsAnswer) {
    testing::ScriptedPrompts prompts;
    // One queued answer for the run's box: stop the run and keep the rest for the end.
    prompts.runReportAnswers = {{true, true}};
    ReportBoxes boxes(prompts);
    // Row 3 and a path make this a failure within a run, so the run's box and its answer apply.
    FailureReport failure{"in A.B.C ", 112, 53, "File not found", 3, "/w/c.xls"};
    ui::ReportChoice choice = boxes.Report(failure);
    EXPECT_TRUE(choice.stopRun);
    EXPECT_TRUE(choice.restAtEnd);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, ErrorReportText("File not found", "in A.B.C ", 112));
    EXPECT_EQ(prompts.shown[0].title, "Application Error");
}

// A workbook refused for what the user can see and mend is told plainly, with the
// same choices; a fault keeps the report with its location and support line, and
// outside a run every failure is reported as before.
TEST(ReportBoxes, ARunsRefusalIsAPlainBoxWithTheSameChoicesAndAFaultStaysAReport) {
    struct Case {
        FailureKind kind;
        long long row;
        bool plain;
    };
    for (const Case& c : {Case{FailureKind::NotAWorkbook, 2, true}, Case{FailureKind::Damaged, 2, true},
                          Case{FailureKind::ProjectLocked, 2, true}, Case{FailureKind::CannotHoldMacros, 2, true},
                          Case{FailureKind::InUse, 2, true}, Case{FailureKind::NoPermission, 2, true},
                          Case{FailureKind::ReadOnlyFileSystem, 2, true}, Case{FailureKind::Internal, 2, false},
                          Case{FailureKind::ObjectNotSet, 2, false}, Case{FailureKind::Numbered, 2, false},
                          Case{FailureKind::NotAWorkbook, 0, false}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        testing::ScriptedPrompts prompts;
        prompts.SetApplicationTitle("Tolvarin");
        prompts.runReportAnswers = {{true, true}};
        ReportBoxes boxes(prompts);
        // The same description for every case; only the kind and the row change.
        FailureReport failure{"in A.B.C ", 112, 513, "\"/w/b.xls\" cannot be opened: why.", c.row, "/w/b.xls", c.kind};
        const ui::ReportChoice choice = boxes.Report(failure);
        ASSERT_EQ(prompts.shown.size(), 1u);
        if (c.plain) {
            EXPECT_EQ(prompts.shown[0].text, failure.description);
            EXPECT_EQ(prompts.shown[0].title, "Tolvarin");
            EXPECT_EQ(prompts.shown[0].style, ui::vbOKOnly);
        } else {
            EXPECT_EQ(prompts.shown[0].text, ErrorReportText(failure.description, "in A.B.C ", 112));
            EXPECT_EQ(prompts.shown[0].title, "Application Error");
        }
        // Stop follows the answer only for a row within a run; at row 0 it stays false whatever
        // answer was queued.
        EXPECT_EQ(choice.stopRun, c.row > 0);
    }
}

}  // namespace
}  // namespace tolvarin
