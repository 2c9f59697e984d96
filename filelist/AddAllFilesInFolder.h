#pragma once
#include "app/AppContext.h"

namespace tolvarin {

// "Add All Excel File(s) In Folder".
void PushButton6_Click(AppContext& form);

}  // namespace tolvarin
