#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <unordered_map>

#include "Clock.h"

class QTimer;

namespace grubble {

// The real clock: a monotonic timer and single-shot QTimers on the main event loop.
class QtClock : public Clock {
public:
    QtClock();
    ~QtClock() override;

    double now() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    TaskId schedule(double delaySeconds, std::function<void()> task) override;
    void cancel(TaskId task) override;

private:
    QElapsedTimer elapsed_;
    QObject context_;
    TaskId nextId_ = 1;
    std::unordered_map<TaskId, QTimer*> timers_;
};

}  // namespace grubble
