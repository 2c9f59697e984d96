#pragma once
// The words of the VBA language that cannot name anything a program refers to: a
// module, a variable, a procedure. A module named "End" or "Dim" could never be
// called by name, so Excel refuses such a name where it accepts code names.
#include <string_view>

namespace tolvarin::excelfile::vba {

// True when `name` is one of the language's reserved identifiers, in any case.
bool IsReservedIdentifier(std::string_view name);

}  // namespace tolvarin::excelfile::vba
