/*
 * Builds the error report text and routes failed steps: ReportBoxes picks the box, FailureChain
 * drops unset-object failures after a chain's first, and Steps turns an exception in flight into a
 * FailureReport for its sink.
 */
#include "base/ErrorReport.h"

#include <exception>
#include <utility>

#include "platform/Failure.h"

namespace tolvarin {

std::string ErrorReportText(const std::string& description, const std::string& location, long statement) {
    return description + "\r\n" + location + "at line " + std::to_string(statement) + "\r\r" +
           "Please email screenshot of this message to " + kSupportAddress;
}

void ShowErrorReport(ui::Prompts& prompts, const std::string& location, long statement,
                     const std::string& description) {
    prompts.ReportBox(ErrorReportText(description, location, statement), "Application Error");
}

ui::ReportChoice ReportBoxes::Report(const FailureReport& failure) {
    // A refused workbook is no fault of the program: where it happened and whom to
    // write to would only alarm the user.
    if (failure.row > 0 && IsExpectedCondition(failure.kind)) return prompts_.RunRefusalBox(failure.description);
    // Any other failure of a run's row gets the run's box, whose choice may stop the run; a
    // failure outside a run gets the plain report and an empty choice.
    if (failure.row > 0)
        return prompts_.RunReportBox(ErrorReportText(failure.description, failure.location, failure.statement),
                                     "Application Error");
    ShowErrorReport(prompts_, failure.location, failure.statement, failure.description);
    return {};
}

ui::ReportChoice FailureChain::Report(const FailureReport& failure) {
    // Once a first failure is held, a later ObjectNotSet failure is dropped with an empty choice;
    // the first stays in First() until Restart.
    if (first_ && failure.kind == FailureKind::ObjectNotSet) return {};
    if (!first_) first_ = failure;
    return next_.Report(failure);
}

FailureReport CurrentFailure(const std::string& location, long statement) {
    // Number stays 0 and kind value-initialized unless the rethrown exception is a Failure;
    // callers must be inside a catch block.
    FailureReport report{location, statement, 0, CurrentFailureDescription(), 0, {}};
    try {
        throw;
    } catch (const Failure& failure) {
        report.number = failure.Number();
        report.kind = failure.Kind();
    } catch (...) {
    }
    return report;
}

std::string CurrentFailureDescription() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown failure";
    }
}

Steps::Steps(FailureSink& sink, std::string location) : sink_(&sink), location_(std::move(location)) {}

Steps::Steps(AppContext& form, std::string location)
    : formFailures_(std::in_place, form), sink_(&*formFailures_), location_(std::move(location)) {}

bool Steps::Run(long statement, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (...) {
        report(statement);
        return false;
    }
}

bool Steps::Test(long statement, const std::function<bool()>& condition) {
    try {
        return condition();
    } catch (...) {
        report(statement);
        // In BatchRun's guard this means a failing count check still shows its message and ends
        // the run.
        return true;
    }
}

void Steps::report(long statement) { sink_->Report(CurrentFailure(location_, statement)); }

}  // namespace tolvarin
