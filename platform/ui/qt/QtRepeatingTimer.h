#pragma once
// The repeating timer on Qt's event loop.
#include <QTimer>
#include <functional>

#include "platform/ui/RepeatingTimer.h"

namespace tolvarin::ui {

class QtRepeatingTimer : public RepeatingTimer {
public:
    QtRepeatingTimer();
    void Start(int intervalMs, std::function<void()> tick) override;
    void Stop() override;
    bool Active() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> tick_;
};

}  // namespace tolvarin::ui
