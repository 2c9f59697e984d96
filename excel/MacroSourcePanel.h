#pragma once
#include "base/AppContext.h"

namespace tolvarin {

void PushButton1_Click(AppContext& form);  // "..."
void PushButton2_Click(AppContext& form);  // "View Code"
void PushButton4_Click(AppContext& form);  // "Help"

}  // namespace tolvarin
