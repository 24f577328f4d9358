#pragma once

#include <deque>
#include <optional>

namespace grubble {

// Notices bursts of feeding: five feeds within ten minutes make a streak, at most one streak
// every ten minutes. Times are seconds on the app's clock. Main thread only.
class FeedStreakTracker {
public:
    static constexpr int streakThreshold = 5;
    static constexpr double streakWindow = 600;
    static constexpr double cooldown = 600;

    // Records a feed at `t`; true when it completes a streak.
    bool recordFeed(double t);

private:
    std::deque<double> timestamps_;
    std::optional<double> lastStreakFiredAt_;
};

}  // namespace grubble
