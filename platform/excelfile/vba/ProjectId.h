#pragma once
// The ID a new VBA project's PROJECT stream carries (MS-OVBA 2.3.1.2, ProjectId).
#include <string>

namespace tolvarin::excelfile::vba {

// A new random GUID (a version 4 UUID, RFC 4122 4.4) in braces and upper case, as
// "{0F3A4C2E-5B1D-4E8F-9A7C-1D2E3F4A5B6C}".
std::string NewProjectId();

}  // namespace tolvarin::excelfile::vba
