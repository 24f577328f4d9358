#include "alien/MoveTracker.h"

#include <algorithm>

namespace grubble {

void MoveTracker::asked(QPoint position) {
    pending_.push_back(position);
    if (pending_.size() > kMaxPending) {
        pending_.pop_front();
    }
}

void MoveTracker::reported(QPoint position) {
    // The latest match: the same place may have been asked for twice.
    const auto match = std::find(pending_.rbegin(), pending_.rend(), position);
    if (match == pending_.rend()) {
        pending_.clear();  // a move of the window manager's own
        return;
    }
    // That move and every older one are confirmed; newer ones are still on their way.
    pending_.erase(pending_.begin(), match.base());
}

std::optional<QPoint> MoveTracker::intended() const {
    if (pending_.empty()) {
        return std::nullopt;
    }
    return pending_.back();
}

}  // namespace grubble
