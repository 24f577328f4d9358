/*
 * Simulated time for work that waits: tasks are queued by due time, and advance() moves the clock
 * through them, with wall time following.
 */
#include "platform/VirtualClock.h"

#include <algorithm>

namespace grubble {

std::chrono::system_clock::time_point VirtualClock::wallNow() const {
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::duration<double>(now_));
}

Clock::TaskId VirtualClock::schedule(double delaySeconds, std::function<void()> task) {
    return tasks_.add(now_ + std::max(0.0, delaySeconds), std::move(task));
}

void VirtualClock::cancel(TaskId task) {
    tasks_.cancel(task);
}

void VirtualClock::advance(double seconds) {
    const double end = now_ + std::max(0.0, seconds);
    // From 0, advance(5) runs a task due at 2; one it schedules a second later runs too, at 3.
    while (auto due = tasks_.takeDue(end)) {
        now_ = std::max(now_, due->time);
        due->task();
    }
    now_ = end;
}

}  // namespace grubble
