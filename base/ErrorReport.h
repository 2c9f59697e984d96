#pragma once
// The one failure report, and the runner of a procedure's numbered steps that
// reports a failing step and goes on with the next one.
#include <functional>
#include <string>

#include "platform/ui/Prompts.h"

namespace tolvarin {

constexpr const char* kSupportAddress = "support@quillmere.example";

std::string ErrorReportText(const std::string& description, const std::string& location, long statement);

void ShowErrorReport(ui::Prompts& prompts, const std::string& location, long statement,
                     const std::string& description);

// Runs the numbered steps of one reporting procedure. A step that throws is
// reported under the procedure's location and its number, and the procedure goes
// on. A test that throws counts as passed, so the steps it guards run.
class Steps {
public:
    Steps(ui::Prompts& prompts, std::string location);

    // Returns false when the step failed (and was reported).
    bool Run(long statement, const std::function<void()>& step);
    bool Test(long statement, const std::function<bool()>& condition);

    const std::string& Location() const { return location_; }

private:
    void report(long statement);
    ui::Prompts& prompts_;
    std::string location_;
};

// The description of the exception being handled.
std::string CurrentFailureDescription();

}  // namespace tolvarin
