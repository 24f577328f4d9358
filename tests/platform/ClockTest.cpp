/*
 * Moves a simulated clock by hand and checks which callbacks run, in what order and at what time.
 * The first test schedules on the clock directly; the second goes through a timer that puts its
 * tasks on the same kind of clock.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/VirtualClock.h"

using namespace grubble;

TEST(VirtualClockTest, RunsDueTasksInTimeOrderAtTheirOwnTime) {
    VirtualClock clock;
    std::vector<std::pair<int, double>> ran;
    clock.schedule(2.0, [&] { ran.emplace_back(2, clock.now()); });
    clock.schedule(1.0, [&] { ran.emplace_back(1, clock.now()); });
    clock.schedule(1.0, [&] { ran.emplace_back(11, clock.now()); });  // same time: in order
    const auto cancelled = clock.schedule(1.5, [&] { ran.emplace_back(99, clock.now()); });
    clock.cancel(cancelled);
    // A task scheduling another inside the same advance runs it when it falls due.
    clock.schedule(0.5, [&] { clock.schedule(0.25, [&] { ran.emplace_back(3, clock.now()); }); });

    // The outer task runs at 0.5 and adds one due at 0.5 + 0.25 = 0.75, still inside this advance.
    clock.advance(1.9);
    EXPECT_EQ(ran, (std::vector<std::pair<int, double>>{{3, 0.75}, {1, 1.0}, {11, 1.0}}));
    EXPECT_DOUBLE_EQ(clock.now(), 1.9);
    clock.advance(0.1);
    EXPECT_EQ(ran.back(), (std::pair<int, double>{2, 2.0}));
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(ClockTimerTest, RepeatsUntilStoppedAndDiesWithItsOwner) {
    VirtualClock clock;
    std::vector<double> ticks;
    auto timer = std::make_unique<ClockTimer>(clock);
    timer->startRepeating(60, [&] { ticks.push_back(clock.now()); });
    clock.advance(200);
    EXPECT_EQ(ticks, (std::vector<double>{60, 120, 180}));

    // Restarting from inside its own task replaces the schedule.
    timer->startRepeating(10, [&] {
        ticks.push_back(clock.now());
        timer->startOnce(1, [&] { ticks.push_back(clock.now()); });
    });
    // The clock stands at 200, so the repeat fires at 210 and starts the one-shot, due at 211.
    // That replaces the repeat, so 220 and 230 add nothing.
    clock.advance(30);
    EXPECT_EQ(ticks, (std::vector<double>{60, 120, 180, 210, 211}));
    EXPECT_FALSE(timer->isActive());

    timer->startOnce(5, [&] { ticks.push_back(-1); });
    // Destroyed at 230 with a task due at 235, which the advance to 240 would otherwise run.
    timer.reset();
    clock.advance(10);
    EXPECT_EQ(ticks.size(), 5u);
    EXPECT_EQ(clock.pendingCount(), 0u);
}
