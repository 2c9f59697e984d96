#include "base/ErrorReport.h"

#include <exception>
#include <utility>

namespace tolvarin {

std::string ErrorReportText(const std::string& description, const std::string& location, long statement) {
    return description + "\r\n" + location + "at line " + std::to_string(statement) + "\r\r" +
           "Please email screenshot of this message to " + kSupportAddress;
}

void ShowErrorReport(ui::Prompts& prompts, const std::string& location, long statement,
                     const std::string& description) {
    prompts.MsgBox(ErrorReportText(description, location, statement), ui::vbOKOnly + ui::vbExclamation,
                   "Application Error");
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

Steps::Steps(ui::Prompts& prompts, std::string location) : prompts_(prompts), location_(std::move(location)) {}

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
        return true;
    }
}

void Steps::report(long statement) {
    ShowErrorReport(prompts_, location_, statement, CurrentFailureDescription());
}

}  // namespace tolvarin
