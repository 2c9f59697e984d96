#pragma once
#include "app/AppContext.h"

namespace tolvarin {

// "&Start Tolvarin".
void PushButton7_Click(AppContext& form);

}  // namespace tolvarin
