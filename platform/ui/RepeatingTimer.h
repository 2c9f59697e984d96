#pragma once
// A timer that calls back at a steady pace until stopped: what lets the logic act
// while the user holds still (a row carried to the list's edge keeps travelling).
#include <functional>

namespace tolvarin::ui {

class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
    // Starts calling tick every intervalMs milliseconds; a running timer is restarted.
    virtual void Start(int intervalMs, std::function<void()> tick) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

}  // namespace tolvarin::ui
