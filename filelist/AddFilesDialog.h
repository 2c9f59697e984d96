#pragma once
#include "base/AppContext.h"

namespace tolvarin {

constexpr long kAddFilesFlags = 0x280201;  // read-only box ticked, several picks, explorer look, long names

// "Add Excel File(s)".
void PushButton3_Click(AppContext& form);

}  // namespace tolvarin
