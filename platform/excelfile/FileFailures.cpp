#include "platform/excelfile/FileFailures.h"

#include "platform/excelfile/text/Ascii.h"

namespace tolvarin::excelfile {

Failure OpenFailure(const std::string& path, const std::string& what) {
    return Failure(errors::kEngineFailure, "\"" + path + "\" cannot be opened: " + what + ".");
}

Failure SaveFailure(const std::string& path, const std::string& why) {
    return Failure(errors::kEngineFailure,
                   "\"" + path + "\" could not be saved: " + why + ". The file was left as it was.");
}

Failure AboutFile(const std::string& path, const Failure& failure) {
    if (std::string(failure.what()).find(path) != std::string::npos) return failure;
    return Failure(failure.Number(), "\"" + path + "\": " + AsClause(failure) + ".");
}

std::string AsClause(const Failure& failure) {
    std::string text = failure.what();
    while (!text.empty() && text.back() == '.') text.pop_back();
    if (!text.empty()) text[0] = tolvarin::excelfile::text::AsciiLower(text[0]);
    return text;
}

}  // namespace tolvarin::excelfile
