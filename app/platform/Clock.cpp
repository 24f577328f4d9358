#include "platform/Clock.h"

#include <utility>

namespace grubble {

void ClockTimer::startOnce(double delaySeconds, std::function<void()> task) {
    stop();
    interval_ = delaySeconds;
    repeating_ = false;
    task_ = std::move(task);
    arm();
}

void ClockTimer::startRepeating(double intervalSeconds, std::function<void()> task) {
    stop();
    interval_ = intervalSeconds;
    repeating_ = true;
    task_ = std::move(task);
    arm();
}

void ClockTimer::stop() {
    if (pending_ != 0) {
        clock_->cancel(pending_);
        pending_ = 0;
    }
}

void ClockTimer::arm() {
    pending_ = clock_->schedule(interval_, [this] {
        pending_ = 0;
        // The task may stop, restart or destroy this timer: re-arm first, and touch nothing
        // of `this` after the call.
        if (repeating_) {
            arm();
        }
        auto task = task_;
        task();
    });
}

}  // namespace grubble
