#pragma once
#include "app/AppContext.h"

namespace tolvarin {

void RecordSampleFiles(AppContext& form);
// "Load Sample/Example Files".
void PushButton8_Click(AppContext& form);

}  // namespace tolvarin
