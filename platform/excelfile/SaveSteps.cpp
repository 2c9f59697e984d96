/*
 * Implements the parts of a save that do not depend on the system: a single test hook that
 * Interfere calls at each save moment, a hidden name for a workbook's new file that depends only
 * on the workbook's name, and three refusals whose wording is fixed. The hook starts empty and
 * stays so unless SetSaveFaultForTesting sets it.
 */
#include "platform/excelfile/SaveSteps.h"

#include <cstdint>
#include <cstdio>
#include <functional>

namespace tolvarin::excelfile {

namespace {

// A function-local static, so the hook is built on first use and never depends on the order in
// which files' globals are initialised.
std::function<void(SaveMoment, int)>& FaultHook() {
    static std::function<void(SaveMoment, int)> hook;
    return hook;
}

}  // namespace

// With no hook set this does nothing; anything the hook throws reaches the save step that called
// Interfere.
void Interfere(SaveMoment moment, int descriptor) {
    if (FaultHook()) FaultHook()(moment, descriptor);
}

// Passing an empty function clears the hook.
void SetSaveFaultForTesting(std::function<void(SaveMoment, int)> hook) { FaultHook() = std::move(hook); }

std::string HiddenNameFor(const std::string& workbookName) {
    // FNV-1a: the same workbook always gets the same name, so its next save finds
    // what a killed one left.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : workbookName) hash = (hash ^ c) * 1099511628211ull;
    // Sixteen hex digits and the terminating null fill the 17 bytes; %016llx pads with zeros, so
    // every name is the prefix plus exactly 16 characters, however long the workbook's name.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return kHiddenPrefix + std::string(hex);
}

Failure CopyNameTaken(const std::string& copyPath, const std::string& originalPath) {
    return Failure(FailureKind::InUse, copyPath,
                   "already exists, and a macro-enabled copy of \"" + originalPath +
                       "\" is never saved over another file. Both were left as they were");
}

Failure ReadOnlyFileRefusal(const std::string& path) {
    return Failure(FailureKind::NoPermission, path, "is read-only and cannot be saved");
}

Failure HardLinksRefusal(const std::string& path, unsigned long names) {
    return SaveFailure(FailureKind::Unsupported, path,
                       "it has " + std::to_string(names) +
                           " names (hard links), and saving would separate them: the other names would keep "
                           "the old content");
}

}  // namespace tolvarin::excelfile
