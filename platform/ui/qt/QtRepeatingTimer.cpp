#include "platform/ui/qt/QtRepeatingTimer.h"

#include <utility>

namespace tolvarin::ui {

QtRepeatingTimer::QtRepeatingTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // A tick may stop the timer and start it anew: it runs on its own copy.
        const std::function<void()> tick = tick_;
        if (tick) tick();
    });
}

void QtRepeatingTimer::Start(int intervalMs, std::function<void()> tick) {
    tick_ = std::move(tick);
    timer_.start(intervalMs);
}

void QtRepeatingTimer::Stop() {
    timer_.stop();
    tick_ = nullptr;
}

}  // namespace tolvarin::ui
