#include "VirtualClock.h"

#include <algorithm>

namespace grubble {

std::chrono::system_clock::time_point VirtualClock::wallNow() const {
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::duration<double>(now_));
}

Clock::TaskId VirtualClock::schedule(double delaySeconds, std::function<void()> task) {
    const TaskId id = nextId_++;
    const double due = now_ + std::max(0.0, delaySeconds);
    tasks_.emplace(std::make_pair(due, id), std::move(task));
    dueOf_.emplace(id, due);
    return id;
}

void VirtualClock::cancel(TaskId task) {
    const auto found = dueOf_.find(task);
    if (found == dueOf_.end()) {
        return;
    }
    tasks_.erase({found->second, task});
    dueOf_.erase(found);
}

void VirtualClock::advance(double seconds) {
    const double end = now_ + std::max(0.0, seconds);
    while (!tasks_.empty() && tasks_.begin()->first.first <= end) {
        auto first = tasks_.begin();
        now_ = std::max(now_, first->first.first);
        auto task = std::move(first->second);
        dueOf_.erase(first->first.second);
        tasks_.erase(first);
        task();
    }
    now_ = end;
}

}  // namespace grubble
