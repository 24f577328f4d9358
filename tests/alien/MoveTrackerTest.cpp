// Where the window stands while the window manager catches up with its moves.
#include "alien/MoveTracker.h"

#include <gtest/gtest.h>

#include <vector>

using namespace grubble;

TEST(MoveTrackerTest, TheLastMoveAskedForHoldsUntilConfirmedAndAStrangeReportWins) {
    struct Step {
        bool ask;  // else: the window manager reports
        QPoint at;
        // The expected answer after this step; nullopt means that no move is awaited any more.
        std::optional<QPoint> intended;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const QPoint a(10, 10), b(11, 12), c(12, 14), elsewhere(500, 500);
    // In the last case the report of a matches the newest request, not the first, so nothing stays
    // outstanding. Matched with the first a, it would leave b and the second a awaited.
    const Case cases[] = {
        {"confirmed in order",
         {{true, a, a}, {true, b, b}, {false, a, b}, {false, b, std::nullopt}}},
        {"a late confirmation of an older move is not news",
         {{true, a, a},
          {true, b, b},
          {true, c, c},
          {false, a, c},
          {false, b, c},
          {false, c, std::nullopt}}},
        {"only the newest confirmed: the older ones need not come",
         {{true, a, a}, {true, b, b}, {false, b, std::nullopt}, {false, a, std::nullopt}}},
        {"the window manager moved it itself",
         {{true, a, a}, {true, b, b}, {false, elsewhere, std::nullopt}}},
        {"the same place asked for twice",
         {{true, a, a}, {true, b, b}, {true, a, a}, {false, a, std::nullopt}}},
    };
    for (const Case& c0 : cases) {
        SCOPED_TRACE(c0.name);
        MoveTracker moves;
        for (const Step& step : c0.steps) {
            if (step.ask) {
                moves.asked(step.at);
            } else {
                moves.reported(step.at);
            }
            EXPECT_EQ(moves.intended(), step.intended);
        }
    }
}

// Asks for more moves than the tracker remembers. The oldest are forgotten and the newest, (999,
// 0), is kept. Were (5, 0) still remembered, its report would pass as a late confirmation and the
// intended place would remain (999, 0).
TEST(MoveTrackerTest, ConfirmationsThatNeverComeAreGivenUpOn) {
    MoveTracker moves;
    for (int i = 0; i < 1000; ++i) {
        moves.asked(QPoint(i, 0));
    }
    EXPECT_EQ(moves.intended(), QPoint(999, 0));
    moves.reported(QPoint(5, 0));  // long forgotten: taken as the window manager's own move
    EXPECT_EQ(moves.intended(), std::nullopt);
}
