#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace grubble {

// Everything in the app that moves or waits asks this for the time and for delayed work, so a
// test can run ten virtual minutes in milliseconds. The real one is QtClock; tests use
// VirtualClock. Main thread only.
class Clock {
public:
    using TaskId = uint64_t;

    virtual ~Clock() = default;

    // Monotonic seconds since an arbitrary origin: animation and gesture time.
    virtual double now() const = 0;
    // Wall-clock time: activity and saved dates.
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
    // wallNow() to the millisecond, as the archive stores its dates.
    std::chrono::sys_time<std::chrono::milliseconds> wallMoment() const {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(wallNow());
    }

    // Runs `task` once on the main thread `delaySeconds` from now (0 or less: as soon as the
    // event loop turns). Tasks due at the same time run in the order they were scheduled.
    virtual TaskId schedule(double delaySeconds, std::function<void()> task) = 0;
    // A task that already ran or was cancelled is ignored.
    virtual void cancel(TaskId task) = 0;
};

// A one-shot or repeating timer on a Clock; stopping it, restarting it or destroying it cancels
// what is pending, so an owner that dies takes its timer with it.
class ClockTimer {
public:
    explicit ClockTimer(Clock& clock) : clock_(&clock) {}
    ~ClockTimer() { stop(); }
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    void startOnce(double delaySeconds, std::function<void()> task);
    // First run one interval from now.
    void startRepeating(double intervalSeconds, std::function<void()> task);
    void stop();
    bool isActive() const { return pending_ != 0; }

private:
    void arm();

    Clock* clock_;
    Clock::TaskId pending_ = 0;
    double interval_ = 0;
    bool repeating_ = false;
    std::function<void()> task_;
};

}  // namespace grubble
