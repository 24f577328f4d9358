#pragma once

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "platform/Clock.h"

namespace grubble {

// Tasks waiting for their time, earliest first; tasks due at the same time keep the order in
// which they were added. The clocks keep their waiting work in one of these.
class TaskQueue {
public:
    struct Due {
        double time;
        std::function<void()> task;
    };

    Clock::TaskId add(double due, std::function<void()> task) {
        const Clock::TaskId id = nextId_++;
        tasks_.emplace(std::make_pair(due, id), std::move(task));
        dueOf_.emplace(id, due);
        return id;
    }

    // A task that already ran or was cancelled is ignored.
    void cancel(Clock::TaskId id) {
        const auto found = dueOf_.find(id);
        if (found == dueOf_.end()) {
            return;
        }
        tasks_.erase({found->second, id});
        dueOf_.erase(found);
    }

    bool empty() const { return tasks_.empty(); }
    size_t size() const { return tasks_.size(); }
    double nextDue() const { return tasks_.begin()->first.first; }
    // The id the next task added will get: tasks added from now on are not taken by a
    // takeDue(…, before) with this.
    Clock::TaskId nextId() const { return nextId_; }

    // The earliest task when it is due by `time` and was added before `before`; it leaves
    // the queue.
    std::optional<Due> takeDue(double time,
                               Clock::TaskId before = std::numeric_limits<Clock::TaskId>::max()) {
        if (tasks_.empty() || tasks_.begin()->first.first > time ||
            tasks_.begin()->first.second >= before) {
            return std::nullopt;
        }
        auto first = tasks_.begin();
        Due due{first->first.first, std::move(first->second)};
        dueOf_.erase(first->first.second);
        tasks_.erase(first);
        return due;
    }

private:
    Clock::TaskId nextId_ = 1;
    std::map<std::pair<double, Clock::TaskId>, std::function<void()>> tasks_;
    std::map<Clock::TaskId, double> dueOf_;
};

}  // namespace grubble
