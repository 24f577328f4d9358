#include "reactions/FeedStreakTracker.h"

namespace grubble {

bool FeedStreakTracker::recordFeed(double t) {
    timestamps_.push_back(t);
    // Only feeds strictly older than the window are forgotten: one exactly at its edge counts.
    std::erase_if(timestamps_, [t](double feed) { return t - feed > streakWindow; });
    if (timestamps_.size() < static_cast<size_t>(streakThreshold)) {
        return false;
    }
    if (lastStreakFiredAt_ && t - *lastStreakFiredAt_ < cooldown) {
        return false;
    }
    // The timestamps stay: a steady feeder earns the next streak as soon as the cooldown is over.
    lastStreakFiredAt_ = t;
    return true;
}

}  // namespace grubble
