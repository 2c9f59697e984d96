#pragma once
// The one wording of a compound file that cannot be read as it is.
#include <string>

#include "platform/Failure.h"

namespace tolvarin::excelfile::cfb {

inline Failure Damaged(const std::string& displayName, const std::string& what) {
    return Failure(FailureKind::Damaged, displayName, "is damaged or truncated: " + what);
}

}  // namespace tolvarin::excelfile::cfb
