#pragma once
// The engine's failures about one workbook file: each names the file by the path
// the caller gave.
#include <string>

#include "platform/Failure.h"

namespace tolvarin::excelfile {

Failure OpenFailure(const std::string& path, const std::string& what);
// A save that did not happen; the text says the file was left as it was.
Failure SaveFailure(const std::string& path, const std::string& why);
// A failure of an inner layer, told with the file's name.
Failure AboutFile(const std::string& path, const Failure& failure);
// A failure's text as a clause that goes on a sentence: no capital, no full stop.
std::string AsClause(const Failure& failure);

// A save refused for what the original holds, not for what it wrote: a part that
// it would carry over as it is but that is damaged, or too large to check. The
// text names the part.
class OriginalFault : public Failure {
public:
    explicit OriginalFault(const std::string& what) : Failure(errors::kEngineFailure, what) {}
};

}  // namespace tolvarin::excelfile
