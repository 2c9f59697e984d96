#include "batch/BatchRun.h"

namespace tolvarin {

void PushButton7_Click(AppContext&) {}

}  // namespace tolvarin
