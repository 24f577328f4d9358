#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ScriptedRandom.h"
#include "platform/VirtualClock.h"
#include "scene/SceneNode.h"

using namespace grubble;
using grubble::testing::ScriptedRandom;

namespace {

// A scene on virtual time with one node at the origin, stepped like the real frame loop.
struct Stage {
    VirtualClock clock;
    ScriptedRandom random;
    Scene scene{QSizeF(150, 150), clock, random};
    std::shared_ptr<SceneNode> node = std::make_shared<SceneNode>();

    Stage() { scene.addChild(node); }

    // Moves time to `t` in 60 Hz frames, as the window does, updating the scene at each.
    void at(double t) {
        while (clock.now() + 1.0 / 60 < t) {
            clock.advance(1.0 / 60);
            scene.update();
        }
        clock.advance(t - clock.now());
        scene.update();
    }
};

struct Values {
    double x = 0, y = 0, xScale = 1, yScale = 1, rotation = 0, alpha = 1;
};

void expectValues(const SceneNode& node, const Values& want, const std::string& where) {
    constexpr double kTolerance = 2e-3;
    EXPECT_NEAR(node.position().x(), want.x, kTolerance) << where;
    EXPECT_NEAR(node.position().y(), want.y, kTolerance) << where;
    EXPECT_NEAR(node.xScale(), want.xScale, kTolerance) << where;
    EXPECT_NEAR(node.yScale(), want.yScale, kTolerance) << where;
    EXPECT_NEAR(node.rotation(), want.rotation, kTolerance) << where;
    EXPECT_NEAR(node.alpha(), want.alpha, kTolerance) << where;
}

using A = Action;
using T = TimingMode;

struct Case {
    std::string name;
    std::function<ActionPtr()> action;
    std::vector<std::pair<double, Values>> expected;  // (virtual time, node values)
};

}  // namespace

TEST(SceneEngineTest, ActionsGiveTheExpectedValuesAtChosenTimes) {
    // Reference points of the curves: ease-in 0.5 → 0.3153, ease-out 0.5 → 0.6847,
    // ease-in-out 0.25 → 0.1291 and 0.5 → 0.5.
    const std::vector<Case> cases = {
        {"move by, linear",
         [] {
             return A::moveBy({0, 5}, 1.6);
         },
         {{0.8, {.y = 2.5}}, {1.6, {.y = 5}}, {3, {.y = 5}}}},
        {"move by, eased",
         [] {
             return A::moveBy({10, 0}, 1, T::easeIn);
         },
         {{0.5, {.x = 3.153}}, {1, {.x = 10}}}},
        {"scale x/y to, ease-out",
         [] { return A::scaleXYTo(1.25, 0.8, 1, T::easeOut); },
         {{0.5, {.xScale = 1.1712, .yScale = 0.8630}}, {1, {.xScale = 1.25, .yScale = 0.8}}}},
        {"sequence takes start values when each step is reached",
         [] {
             return A::sequence({A::scaleTo(2, 1), A::scaleTo(1, 1)});
         },
         {{0.5, {.xScale = 1.5, .yScale = 1.5}}, {1.5, {.xScale = 1.5, .yScale = 1.5}}, {2, {}}}},
        {"group runs together, as long as its longest",
         [] {
             return A::group({A::moveBy({10, 0}, 1), A::fadeAlphaTo(0, 2)});
         },
         {{1, {.x = 10, .alpha = 0.5}}, {2, {.x = 10, .alpha = 0}}}},
        {"rotate by, then back",
         [] {
             return A::sequence({A::rotateBy(0.25, 0.52), A::rotateBy(-0.25, 0.52)});
         },
         {{0.52, {.rotation = 0.25}}, {0.78, {.rotation = 0.125}}, {1.04, {}}}},
        {"rotate to from where it is",
         [] { return A::rotateTo(-0.09, 0.7, T::easeInEaseOut); },
         {{0.35, {.rotation = -0.045}}, {0.7, {.rotation = -0.09}}}},
        {"timing on a sequence warps the whole of it",
         [] {
             return A::sequence({A::moveBy({10, 0}, 1), A::moveBy({10, 0}, 1)}, T::easeInEaseOut);
         },
         {{0.5, {.x = 2.582}}, {1, {.x = 10}}, {1.5, {.x = 17.418}}, {2, {.x = 20}}}},
        {"timing on a group warps a sequence inside it",
         [] {
             return A::group({A::sequence({A::wait(1), A::moveBy({0, 10}, 1)})}, T::easeIn);
         },
         // Half-way in time is 0.3153 of the way, still in the wait; three quarters is 0.6219.
         {{1, {}}, {1.5, {.y = 2.437}}, {2, {.y = 10}}}},
        {"repeat forever keeps its period without drifting",
         [] {
             return A::repeatForever(A::sequence({A::moveBy({0, 5}, 1.6, T::easeInEaseOut),
                                                  A::moveBy({0, -5}, 1.6, T::easeInEaseOut)}));
         },
         {{0.8, {.y = 2.5}},
          {1.6, {.y = 5}},
          {3.2 * 100 + 0.8, {.y = 2.5}},
          {3.2 * 100 + 1.6, {.y = 5}},
          {3.2 * 200, {}}}},
    };
    for (const auto& c : cases) {
        Stage stage;
        stage.node->run(c.action());
        for (const auto& [t, values] : c.expected) {
            stage.at(t);
            expectValues(*stage.node, values, c.name + " at " + std::to_string(t));
        }
    }
}

TEST(SceneEngineTest, OneBigStepEndsWhereSmallStepsDo) {
    // A frame late by seconds must still leave every step of a sequence done, in order.
    Stage stage;
    std::vector<std::string> order;
    stage.node->run(
        A::sequence({A::moveBy({10, 0}, 0.3), A::run([&] { order.push_back("a"); }),
                     A::moveBy({0, 10}, 0.3, T::easeOut), A::run([&] { order.push_back("b"); })}));
    stage.clock.advance(5);
    stage.scene.update();
    expectValues(*stage.node, {.x = 10, .y = 10}, "after one big step");
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(stage.scene.isAnimating());
}

TEST(SceneEngineTest, AKeyedActionReplacesTheOneWithItsKeyAndRemovalLeavesValuesWhereTheyAre) {
    Stage stage;
    stage.node->run(A::moveBy({10, 0}, 1), "move");
    stage.node->run(A::scaleTo(2, 1), "swell");
    stage.at(0.5);
    stage.node->run(A::moveBy({0, 10}, 1), "move");  // replaces the first move half-way
    stage.node->removeAction("swell");               // stops the swell half-way
    EXPECT_FALSE(stage.node->hasAction("swell"));
    stage.at(1.5);
    expectValues(*stage.node, {.x = 5, .y = 10, .xScale = 1.5, .yScale = 1.5}, "at 1.5");
    EXPECT_FALSE(stage.scene.isAnimating());
}

TEST(SceneEngineTest, BlocksMayRemoveOrRestartTheirOwnActionAndRemoveTheirNode) {
    Stage stage;
    // Removing itself stops the rest of the sequence.
    stage.node->run(
        A::sequence({A::run([&] { stage.node->removeAction("k"); }), A::moveBy({10, 0}, 1)}), "k");
    stage.at(2);
    expectValues(*stage.node, {}, "a self-removed action moves nothing");

    // Restarting under its own key (a loop that starts itself again) runs the new one only.
    int restarts = 0;
    std::function<void()> restart = [&] {
        ++restarts;
        stage.node->run(A::sequence({A::moveBy({1, 0}, 1), A::run([&] { restart(); })}), "loop");
    };
    restart();  // at 2 s
    stage.at(5.5);
    EXPECT_EQ(restarts, 4);
    // Each restart begins on the frame that ended the last one, as much as a frame late.
    EXPECT_NEAR(stage.node->position().x(), 3.5, 4.0 / 60);

    // A node removing itself at the end of its sequence leaves the scene.
    auto heart = std::make_shared<SceneNode>();
    stage.scene.addChild(heart);
    heart->run(A::sequence({A::fadeAlphaTo(0, 0.5), A::removeFromParent()}));
    stage.at(6.1);
    EXPECT_EQ(heart->parent(), nullptr);
    EXPECT_EQ(stage.scene.children().size(), 1u);
}

TEST(SceneEngineTest, RandomWaitsDrawOncePerRunWithinTheirRange) {
    Stage stage;
    stage.random.fractions = {0.0, 1.0};  // 2.5 s, then 4.5 s
    std::vector<double> fired;
    stage.scene.run(A::repeatForever(A::sequence(
                        {A::wait(3.5, 2.0), A::run([&] { fired.push_back(stage.clock.now()); })})),
                    "blink");
    stage.at(10.6);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_NEAR(fired[0], 2.5, 1.0 / 60);
    EXPECT_NEAR(fired[1], 7.0, 1.0 / 60);
    EXPECT_NEAR(fired[2], 10.5, 1.0 / 60);  // the middle (3.5 s) once the script runs out
}

// The frame loop may sleep through smooth changes, but not through a block: the scene says
// how long until the next block runs, and a move or a wait ending is no such moment.
TEST(SceneEngineTest, TheNextEventIsTheNextBlockNotTheEndOfAMoveOrAWait) {
    const auto move = [] { return A::moveBy({0, 5}, 1.6, T::easeInEaseOut); };
    const auto block = [] { return A::run([] {}); };
    constexpr double kNever = std::numeric_limits<double>::infinity();
    const struct {
        std::string name;
        ActionPtr action;
        double at;
        double expected;
    } cases[] = {
        {"a bob", A::repeatForever(A::sequence({move(), move()})), 1.0, kNever},
        {"a wait then a block", A::sequence({A::wait(1.0), block()}), 0.25, 0.75},
        {"a block after a move and a wait", A::sequence({move(), A::wait(0.4), block()}), 1.5, 0.5},
        {"a block at each round's start", A::repeatForever(A::sequence({block(), move()})), 2.0,
         1.2},
        {"a blink loop",
         A::repeatForever(A::sequence({A::wait(3.5), block(), A::wait(0.12), block()})), 3.55,
         0.07},
        {"a group", A::group({move(), A::sequence({A::wait(0.5), block()})}), 0.2, 0.3},
        {"a warped sequence of moves", A::sequence({move(), move()}, T::easeIn), 0.5, kNever},
    };
    for (const auto& c : cases) {
        Stage stage;
        stage.node->run(c.action, "key");
        stage.at(c.at);
        const double next = stage.scene.timeToNextEvent(stage.clock.now());
        if (std::isinf(c.expected)) {
            EXPECT_TRUE(std::isinf(next)) << c.name << ": " << next;
        } else {
            EXPECT_NEAR(next, c.expected, 1e-6) << c.name;
        }
    }
}
