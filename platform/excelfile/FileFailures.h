#pragma once
// The engine's failures about one workbook file: each names the file by the path
// the caller gave, and says what kind of failure it is.
#include <string>

#include "platform/Failure.h"

namespace tolvarin::excelfile {

// what: why it cannot be opened, a clause.
Failure OpenFailure(FailureKind kind, const std::string& path, const std::string& what);
// A save that did not happen; the text says the file was left as it was.
Failure SaveFailure(FailureKind kind, const std::string& path, const std::string& why);
// The kind of a failed system call's errno value.
FailureKind KindOfErrno(int error);

// A save refused for what the original holds, not for what it wrote: a part that
// it would carry over as it is but that is damaged, or too large to check. The
// detail names the part.
class OriginalFault : public Failure {
public:
    OriginalFault(FailureKind kind, const std::string& what) : Failure(kind, {}, what) {}
};

}  // namespace tolvarin::excelfile
