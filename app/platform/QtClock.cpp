#include "QtClock.h"

#include <QTimer>
#include <cmath>

namespace grubble {

QtClock::QtClock() {
    elapsed_.start();
}

// The timers are children of context_ and go with it.
QtClock::~QtClock() = default;

double QtClock::now() const {
    return static_cast<double>(elapsed_.nsecsElapsed()) / 1e9;
}

std::chrono::system_clock::time_point QtClock::wallNow() const {
    return std::chrono::system_clock::now();
}

Clock::TaskId QtClock::schedule(double delaySeconds, std::function<void()> task) {
    const TaskId id = nextId_++;
    auto* timer = new QTimer(&context_);
    timer->setSingleShot(true);
    // Animation steps need better than the default coarse (5 %) accuracy.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &context_, [this, id, task = std::move(task)] {
        const auto found = timers_.find(id);
        if (found == timers_.end()) {
            return;
        }
        found->second->deleteLater();
        timers_.erase(found);
        task();
    });
    timers_.emplace(id, timer);
    const double ms = std::max(0.0, std::ceil(delaySeconds * 1000.0));
    timer->start(static_cast<int>(std::min(ms, 2.0e9)));
    return id;
}

void QtClock::cancel(TaskId task) {
    const auto found = timers_.find(task);
    if (found == timers_.end()) {
        return;
    }
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
}

}  // namespace grubble
