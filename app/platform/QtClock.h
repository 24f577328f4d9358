#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "platform/Clock.h"
#include "platform/TaskQueue.h"

namespace grubble {

// The real clock: a monotonic timer, and one precise QTimer on the main event loop armed for
// the earliest pending task (a desktop pet waits all day: one timer, no allocations per wait).
class QtClock : public Clock {
public:
    QtClock();

    double now() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    TaskId schedule(double delaySeconds, std::function<void()> task) override;
    void cancel(TaskId task) override;

private:
    void arm();
    void runDue();

    QElapsedTimer elapsed_;
    QTimer timer_;
    TaskQueue tasks_;
};

}  // namespace grubble
