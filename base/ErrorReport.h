#pragma once
// The one failure report, failures as values on their way to it, and the runner of
// a procedure's numbered steps that hands a failing step on and goes on with the next.
#include <functional>
#include <optional>
#include <string>

#include "base/AppContext.h"
#include "platform/Failure.h"
#include "platform/ui/Prompts.h"

namespace tolvarin {

constexpr const char* kSupportAddress = "support@quillmere.example";

std::string ErrorReportText(const std::string& description, const std::string& location, long statement);

void ShowErrorReport(ui::Prompts& prompts, const std::string& location, long statement,
                     const std::string& description);

// One failed step.
struct FailureReport {
    std::string location;  // the reporting procedure's location text, "in ... "
    long statement = 0;
    long number = 0;  // 0 for a failure that carries none
    std::string description;
    long long row = 0;  // the row of a run it belongs to (1-based); 0 outside a run
    std::string path;   // that row's workbook
    FailureKind kind = FailureKind::Numbered;  // what went wrong, for the code that decides on it
};

// Where failed steps go. The answer is the user's, where the sink asks one.
class FailureSink {
public:
    virtual ~FailureSink() = default;
    virtual ui::ReportChoice Report(const FailureReport& failure) = 0;
};

// The window's sink: each failure in the report box. A failure of a run's row
// gets the run's box, which also offers to stop the run; a row's refusal for a
// condition the user can act on gets a plain box with the same choices.
class ReportBoxes : public FailureSink {
public:
    explicit ReportBoxes(ui::Prompts& prompts) : prompts_(prompts) {}
    ui::ReportChoice Report(const FailureReport& failure) override;

private:
    ui::Prompts& prompts_;
};

// The form's sink as it was when this was made, or the report box when it had none.
class FormFailures : public FailureSink {
public:
    explicit FormFailures(AppContext& form) : sink_(form.Failures), boxes_(*form.Prompts) {}
    ui::ReportChoice Report(const FailureReport& failure) override {
        return sink_ != nullptr ? sink_->Report(failure) : boxes_.Report(failure);
    }

private:
    FailureSink* sink_;
    ReportBoxes boxes_;
};

// The failures of one chain of steps (a row of a run, a load of the macro list)
// are passed on except those that follow only because an earlier step of the
// chain left no application, workbook or module: the unset-object failures after
// the chain's first failure. A failure of any other kind is still passed on.
class FailureChain : public FailureSink {
public:
    explicit FailureChain(FailureSink& next) : next_(next) {}
    ui::ReportChoice Report(const FailureReport& failure) override;
    void Restart() { first_.reset(); }
    const std::optional<FailureReport>& First() const { return first_; }

private:
    FailureSink& next_;
    std::optional<FailureReport> first_;
};

// Runs the numbered steps of one reporting procedure. A step that throws is handed
// to the sink under the procedure's location and its number, and the procedure
// goes on. A test that throws counts as passed, so the steps it guards run.
class Steps {
public:
    Steps(FailureSink& sink, std::string location);
    // Into the form's sink, or the report box when it has none.
    Steps(AppContext& form, std::string location);
    Steps(const Steps&) = delete;
    Steps& operator=(const Steps&) = delete;

    // Returns false when the step failed (and was reported).
    bool Run(long statement, const std::function<void()>& step);
    bool Test(long statement, const std::function<bool()>& condition);

    const std::string& Location() const { return location_; }

private:
    void report(long statement);
    std::optional<FormFailures> formFailures_;
    FailureSink* sink_;
    std::string location_;
};

// The failure being handled, as a report of the statement at location.
FailureReport CurrentFailure(const std::string& location, long statement);

// The description of the exception being handled.
std::string CurrentFailureDescription();

}  // namespace tolvarin
