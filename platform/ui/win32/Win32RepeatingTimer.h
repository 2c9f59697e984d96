#pragma once
// A repeating timer on the thread's message queue: it ticks while messages are
// handled, by the main loop, a modal wait or a run's pumping.
#include <windows.h>

#include <functional>

#include "platform/ui/RepeatingTimer.h"

namespace tolvarin::ui {

class Win32RepeatingTimer : public RepeatingTimer {
public:
    Win32RepeatingTimer() = default;
    Win32RepeatingTimer(const Win32RepeatingTimer&) = delete;
    Win32RepeatingTimer& operator=(const Win32RepeatingTimer&) = delete;
    ~Win32RepeatingTimer() override { Stop(); }
    void Start(int intervalMs, std::function<void()> tick) override;
    void Stop() override;
    bool Active() const override { return id_ != 0; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD);
    UINT_PTR id_ = 0;
    std::function<void()> tick_;
};

}  // namespace tolvarin::ui
