#include "app/win32/Form1.h"

#include <utility>

namespace tolvarin {

Form1::Form1(Form1Services services) : logic_(std::move(services), *this) { SetEvents(&logic_); }

Form1::~Form1() {
    // No event may reach the logic while it goes.
    SetEvents(nullptr);
}

}  // namespace tolvarin
