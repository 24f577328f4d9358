/*
 * Answers false for every feed, whatever number it is given.
 */
#include "FeedStreakTracker.h"

namespace grubble {

bool FeedStreakTracker::recordFeed(double) {
    return false;
}

}  // namespace grubble
