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

}  // namespace tolvarin::excelfile
