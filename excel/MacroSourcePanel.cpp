#include "excel/MacroSourcePanel.h"

namespace tolvarin {

void PushButton1_Click(AppContext&) {}
void PushButton2_Click(AppContext&) {}
void PushButton4_Click(AppContext&) {}

}  // namespace tolvarin
