#include "platform/QtClock.h"

#include <algorithm>
#include <cmath>

namespace grubble {

QtClock::QtClock() {
    elapsed_.start();
    timer_.setSingleShot(true);
    // Animation steps need better than the default coarse (5 %) accuracy.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { runDue(); });
}

double QtClock::now() const {
    return static_cast<double>(elapsed_.nsecsElapsed()) / 1e9;
}

std::chrono::system_clock::time_point QtClock::wallNow() const {
    return std::chrono::system_clock::now();
}

Clock::TaskId QtClock::schedule(double delaySeconds, std::function<void()> task) {
    const TaskId id = tasks_.add(now() + std::max(0.0, delaySeconds), std::move(task));
    arm();
    return id;
}

void QtClock::cancel(TaskId task) {
    tasks_.cancel(task);
    arm();
}

void QtClock::arm() {
    if (tasks_.empty()) {
        timer_.stop();
        return;
    }
    const double wait = tasks_.nextDue() - now();
    const double ms = std::clamp(std::ceil(wait * 1000.0), 0.0, 2.0e9);
    timer_.start(static_cast<int>(ms));
}

void QtClock::runDue() {
    // Only what is due now; tasks scheduled by these run on a later turn of the loop.
    const double until = now();
    const TaskId newest = tasks_.nextId();
    while (auto due = tasks_.takeDue(until, newest)) {
        due->task();
    }
    arm();
}

}  // namespace grubble
