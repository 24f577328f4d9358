#pragma once

#include "platform/Clock.h"
#include "platform/TaskQueue.h"

namespace grubble {

// Time that moves only when told: advance() runs every task that falls due, in time order,
// setting now() to each task's time as it runs it.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(std::chrono::system_clock::time_point wallStart =
                              std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000)))
        : wallStart_(wallStart) {}

    double now() const override { return now_; }
    std::chrono::system_clock::time_point wallNow() const override;
    TaskId schedule(double delaySeconds, std::function<void()> task) override;
    void cancel(TaskId task) override;

    void advance(double seconds);
    // Runs what is due now (tasks scheduled with no delay).
    void runDue() { advance(0); }
    size_t pendingCount() const { return tasks_.size(); }

private:
    double now_ = 0;
    std::chrono::system_clock::time_point wallStart_;
    TaskQueue tasks_;
};

}  // namespace grubble
