/*
 * Checks the pure geometry of popoverOrigin(): each row gives a rectangle on a fixed screen and
 * the exact corner expected, and the popover must also lie wholly inside the free area.
 */
#include <gtest/gtest.h>

#include "archive/PopoverPlacement.h"

namespace grubble::testing {
namespace {

struct PlacementCase {
    const char* name;
    QRect alien;
    QPoint expected;
};

class PopoverPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// A 1920×1080 screen whose top 30 points are a panel; the popover is 340×560.
TEST_P(PopoverPlacementTest, BelowElseAboveElseBesideAndAlwaysOnScreen) {
    const QRect available(0, 30, 1920, 1050);
    // Below means centred with a gap of 4: for {800, 100, 150, 150}, x = 875 - 170 = 705 and y =
    // 250 + 4 = 254. Near an edge the result is pulled back, as from x = -95 to 0.
    const QPoint origin = popoverOrigin(GetParam().alien, QSize(340, 560), available);
    EXPECT_EQ(origin, GetParam().expected);
    EXPECT_TRUE(available.contains(QRect(origin, QSize(340, 560))));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PopoverPlacementTest,
    ::testing::Values(PlacementCase{"BelowWhenThereIsRoom", {800, 100, 150, 150}, {705, 254}},
                      PlacementCase{"AboveAtTheDefaultCorner", {1750, 910, 150, 150}, {1580, 346}},
                      PlacementCase{"BesideWhenNeitherFits", {100, 400, 150, 150}, {254, 195}},
                      PlacementCase{"LeftWhenTheRightIsFull", {1700, 400, 150, 150}, {1356, 195}},
                      PlacementCase{"PulledInFromTheLeftEdge", {0, 100, 150, 150}, {0, 254}},
                      PlacementCase{"BesideAndPulledUp", {900, 560, 150, 500}, {1054, 520}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace grubble::testing
