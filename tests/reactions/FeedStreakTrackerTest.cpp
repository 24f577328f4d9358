#include "reactions/FeedStreakTracker.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace grubble {
namespace {

struct StreakCase {
    std::string name;
    // Feed times in seconds, each with whether that feed completes a streak.
    std::vector<std::pair<double, bool>> feeds;
};

void PrintTo(const StreakCase& streak, std::ostream* os) {
    *os << streak.name;
}

class FeedStreakTrackerTest : public ::testing::TestWithParam<StreakCase> {};

TEST_P(FeedStreakTrackerTest, AnswersEachFeed) {
    FeedStreakTracker tracker;
    for (const auto& [t, fires] : GetParam().feeds) {
        EXPECT_EQ(tracker.recordFeed(t), fires) << "feed at " << t << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streaks, FeedStreakTrackerTest,
    ::testing::Values(
        // The fifth feed within ten minutes fires; the cooldown from 240 s runs until 840 s,
        // and the first feed after it that still sees five feeds in its window fires again.
        StreakCase{"SteadyFeeder",
                   {{0, false},
                    {60, false},
                    {120, false},
                    {180, false},
                    {240, true},
                    {300, false},
                    {600, false},
                    {700, false},
                    {839.9, false},
                    {840, true},
                    {900, false}}},
        // Once the cooldown has passed, a streak still needs five feeds in the window.
        StreakCase{"CooldownOverButTooFewFeeds",
                   {{0, false},
                    {60, false},
                    {120, false},
                    {180, false},
                    {240, true},
                    {2000, false},
                    {2060, false},
                    {2120, false},
                    {2180, false},
                    {2240, true}}},
        // A feed exactly 600 s old still counts; one a moment older is forgotten.
        StreakCase{"ExactlyAtTheWindowEdge",
                   {{0, false}, {100, false}, {200, false}, {300, false}, {600, true}}},
        StreakCase{"JustPastTheWindowEdge",
                   {{0, false}, {100, false}, {200, false}, {300, false}, {600.001, false}}},
        // Four quick feeds are no streak.
        StreakCase{"FourFeeds", {{0, false}, {1, false}, {2, false}, {3, false}}}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace grubble
