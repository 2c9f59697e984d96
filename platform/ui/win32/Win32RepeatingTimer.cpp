#include "platform/ui/win32/Win32RepeatingTimer.h"

#include <map>
#include <utility>

namespace tolvarin::ui {

namespace {

// A thread timer carries only its number: this finds its object.
std::map<UINT_PTR, Win32RepeatingTimer*>& RunningTimers() {
    static std::map<UINT_PTR, Win32RepeatingTimer*> timers;
    return timers;
}

}  // namespace

void Win32RepeatingTimer::Start(int intervalMs, std::function<void()> tick) {
    Stop();
    tick_ = std::move(tick);
    id_ = SetTimer(nullptr, 0, static_cast<UINT>(intervalMs > 0 ? intervalMs : USER_TIMER_MINIMUM), &Tick);
    if (id_ != 0) RunningTimers()[id_] = this;
}

void Win32RepeatingTimer::Stop() {
    if (id_ != 0) {
        KillTimer(nullptr, id_);
        RunningTimers().erase(id_);
        id_ = 0;
    }
    tick_ = nullptr;
}

void CALLBACK Win32RepeatingTimer::Tick(HWND, UINT, UINT_PTR id, DWORD) {
    const auto found = RunningTimers().find(id);
    if (found == RunningTimers().end()) return;
    // A tick may stop the timer or start it anew: it runs on its own copy.
    const std::function<void()> tick = found->second->tick_;
    if (tick) tick();
}

}  // namespace tolvarin::ui
