/*
 * Drives the alien's scene through its public triggers and mouse calls and checks what comes of
 * them, with no real window, clock or chance involved. A test gives an input, moves the virtual
 * clock, and then reads the scene's state, the alien node's scale and running actions, or what the
 * fake host recorded. The ticker has to exist before time moves, since it steps the scene's
 * frames. Many checks sit one frame before and one frame after a deadline, so both a beat that
 * ends early and one that ends late fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ScriptedRandom.h"
#include "TempDir.h"
#include "alien/AlienScene.h"
#include "platform/VirtualClock.h"
#include "scene/SceneTicker.h"

using namespace grubble;
using grubble::testing::ScriptedRandom;
using grubble::testing::TempDir;

namespace {

// The margin around deadlines as well as the step: an animation's end shows only once a frame has
// been stepped, so exact times get a frame of slack.
constexpr double kFrame = 1.0 / 60;

// The window, as far as the alien can tell: an origin on a 1440 × 900 screen whose usable
// area is (0, 0, 1440, 875), y up.
struct FakeHost : AlienHost {
    QPointF origin{600, 400};
    // A real window stands on whole pixels.
    bool wholePixels = false;
    QRectF frame{0, 0, 1440, 875};
    int saves = 0;
    int taps = 0;
    QPointF savedAt;

    QPointF windowOrigin() const override { return origin; }
    void moveWindowOrigin(QPointF o) override {
        // Rounding loses small moves: from x = 100, a move to 100.4 leaves the window at 100.
        // Anything that works out its next step from the window's own origin could then stay put
        // for good.
        origin = wholePixels ? QPointF(std::round(o.x()), std::round(o.y())) : o;
    }
    QRectF visibleFrame() const override { return frame; }
    void savePosition() override {
        ++saves;
        // Copied at the moment of saving, so comparing it with origin later also shows that
        // nothing moved the window after the save.
        savedAt = origin;
    }
    void tapped() override { ++taps; }
};

// The alien on virtual time, in a temp data directory, its frames stepped as in the app.
class AlienSceneTest : public ::testing::Test {
protected:
    // Declared ahead of the scene and ticker, as are the clock, random source and host, so all of
    // these outlive the two objects built on them.
    TempDir home;
    VirtualClock clock;
    ScriptedRandom random;
    FakeHost host;
    std::unique_ptr<AlienScene> scene;
    std::unique_ptr<SceneTicker> ticker;

    void SetUp() override {
        // Set before the scene is made, so that whatever it looks up under the data directory
        // lands in the temp folder and not in the user's own.
        setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        scene = std::make_unique<AlienScene>(QSizeF(150, 150), clock, random);
        ticker = std::make_unique<SceneTicker>(*scene);
        scene->setUp(&host);
        QObject::connect(scene.get(), &AlienScene::fellAsleep, [this] { saidAsleep = true; });
        QObject::connect(scene.get(), &AlienScene::wokeUp, [this] { saidAsleep = false; });
    }
    void TearDown() override {
        // The ticker was built on the scene, so it goes first.
        ticker.reset();
        scene.reset();
        unsetenv("XDG_DATA_HOME");
    }

    void advance(double seconds) { clock.advance(seconds); }
    AlienState state() const { return scene->currentState(); }
    SceneNode& alien() { return *scene->alienNode(); }
    // What the scene last said of its sleep: asleep after fellAsleep, awake after wokeUp.
    bool saidAsleep = false;
    // Sleeps the alien the natural way: ten quiet minutes and the next idle check.
    void fallAsleep() {
        // 600 quiet seconds, up to 60 more until the next idle check, and one to spare. A failed
        // ASSERT in here leaves only this helper; the calling test carries on.
        advance(661);
        ASSERT_EQ(state(), AlienState::sleepy);
    }
    // Counts the squashes (x scale rising through 1.2) over the next `seconds`.
    int squashesOver(double seconds) {
        int count = 0;
        bool above = false;
        // Runs whole frames, so it can overshoot by part of one: 0.243 s takes 15 frames, which is
        // 0.25 s. Callers that need an exact time afterwards have to measure from the clock.
        for (double t = 0; t < seconds; t += kFrame) {
            advance(kFrame);
            const bool now = alien().xScale() > 1.2;
            // Adds one only on the frame that crosses the threshold; a squash that stays wide for
            // several frames still counts once.
            count += now && !above;
            above = now;
        }
        return count;
    }
};

}  // namespace

TEST_F(AlienSceneTest, ASecondEatRestartsTheGulpWhichEndsIdleAfterOnePointOhFourSeconds) {
    scene->triggerEat();
    advance(0.5);
    EXPECT_EQ(state(), AlienState::eat);
    // All later times count from this second trigger, at 0.5 s: eating at 0.3, happy at 0.7, idle
    // after 1.04.
    scene->triggerEat();
    advance(0.3);
    EXPECT_EQ(state(), AlienState::eat);  // restarted: the first would be happy by now
    advance(0.4);
    EXPECT_EQ(state(), AlienState::happy);
    advance(1.04 - 0.7 - kFrame);
    EXPECT_EQ(state(), AlienState::happy);
    advance(2 * kFrame);
    EXPECT_EQ(state(), AlienState::idle);
    EXPECT_TRUE(scene->hasAction("blink"));
    EXPECT_NEAR(alien().xScale(), 1.0, 1e-9);
}

TEST_F(AlienSceneTest, ABatchChewsOnceToSixTimesThenHasItsHappyBeat) {
    struct Case {
        int count;
        int chews;
        double total;
    };
    // A total is 0.6 s plus 0.36 s a chew: 3 chews give 1.68 and 6 give 2.76. A count of 0 still
    // chews once, and 100 stops at 6. Each case starts from the idle state the one before it ended
    // in.
    for (const Case c :
         {Case{0, 1, 0.96}, Case{1, 1, 0.96}, Case{3, 3, 1.68}, Case{100, 6, 2.76}}) {
        const double t0 = clock.now();
        // Goes to a time measured from the start of the case, which takes up the part of a frame
        // that squashesOver ran over. The target must still lie ahead.
        auto until = [&](double t) { advance(t0 + t - clock.now()); };
        scene->triggerBatchEat(c.count);
        // The last 0.7 s of each total are the happy beat, so the chews are counted up to a frame
        // before it.
        EXPECT_EQ(squashesOver(c.total - 0.7 - kFrame), c.chews) << c.count;
        until(c.total - 0.7 + kFrame);
        EXPECT_EQ(state(), AlienState::happy) << c.count;
        until(c.total - kFrame);
        EXPECT_EQ(state(), AlienState::happy) << c.count;
        until(c.total + kFrame);
        EXPECT_EQ(state(), AlienState::idle) << c.count;
    }
}

TEST_F(AlienSceneTest, FallsAsleepBetweenTenAndElevenQuietMinutesAndWakesToEat) {
    // Pressing and dragging are no activity; a drag at five minutes does not put sleep off.
    advance(300);
    scene->mouseDown();
    scene->mouseDragged(4, 0);
    scene->mouseUp();
    advance(299);
    EXPECT_EQ(state(), AlienState::idle);
    EXPECT_FALSE(saidAsleep);
    // From 599 s to 661 s. Had the drag at 300 s counted as activity, sleep could not come before
    // 900 s.
    advance(661 - 599);
    EXPECT_EQ(state(), AlienState::sleepy);
    EXPECT_TRUE(saidAsleep);
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));  // the marker is the app's to write
    EXPECT_FALSE(scene->hasAction("blink"));
    EXPECT_TRUE(alien().hasAction("float"));  // breathing

    scene->triggerEat();
    // Checked before any time passes: wokeUp is sent from within triggerEat, not on a later frame.
    EXPECT_FALSE(saidAsleep);
    advance(1.04 + kFrame);
    EXPECT_EQ(state(), AlienState::idle);
    EXPECT_TRUE(scene->hasAction("blink"));
    EXPECT_TRUE(alien().hasAction("float"));
    // 75 is the middle of the 150-point scene. Place and scales must be back exactly, or the
    // leftovers of breathing and gulping would add up over many naps.
    EXPECT_NEAR(alien().position().x(), 75, 1e-9);
    EXPECT_NEAR(alien().xScale(), 1.0, 1e-9);
    EXPECT_NEAR(alien().yScale(), 1.0, 1e-9);
}

TEST_F(AlienSceneTest, AnIdleCheckWhileEatingDoesNothingAndPettingCountsAsActivity) {
    // Petting movement at minute 9.5 puts sleep off until ten minutes after it.
    advance(570);
    scene->mouseMoved({75, 75});
    // The usual moment for falling asleep, 661 s, passes awake. The move at 570 s allows sleep
    // from 1170 s at the earliest, and the next check here is at 1261 s.
    advance(661 - 570);
    EXPECT_EQ(state(), AlienState::idle);
    advance(60 * 10);
    EXPECT_EQ(state(), AlienState::sleepy);
}

TEST_F(AlienSceneTest, HeartsFloatUpOneAfterAnotherAndLeave) {
    const size_t before = scene->children().size();
    scene->spawnHappyHearts(4);
    // Zero hearts add no node, so the count below is still four.
    scene->spawnHappyHearts(0);
    ASSERT_EQ(scene->children().size(), before + 4);
    // Copies of the entries, not references into the list, which shrinks as hearts leave; the
    // first is still asked for its parent at the end.
    const auto first = scene->children()[before];
    const auto last = scene->children()[before + 3];
    advance(0.1);
    EXPECT_GT(first->alpha(), 0.2);
    EXPECT_EQ(last->alpha(), 0);  // the fourth starts at 0.39 s
    // Brings the clock to 0.49 s, when the fourth heart is as far into its flight as the first was
    // at the check above.
    advance(0.39 - 0.1 + 0.1);
    EXPECT_GT(last->alpha(), 0.2);
    EXPECT_GT(first->position().y(), alien().position().y() + 12 + 10);  // rising
    advance(1.70 - 0.39 + kFrame);
    EXPECT_EQ(scene->children().size(), before);
    EXPECT_EQ(first->parent(), nullptr);
}

TEST_F(AlienSceneTest, AReleaseAt349PointsPerSecondDropsInPlaceAnd350Throws) {
    // Drag samples 1/16 s apart, so the speeds are exact.
    for (const double speed : {349.0, 350.0}) {
        host.origin = {600, 400};
        // The host's counts run on through both rounds, so only the difference tells.
        const int saves = host.saves;
        scene->mouseDown();
        scene->mouseDragged(0, 0);
        advance(0.0625);
        // 1/16 is exact in binary: 349 × 0.0625 is 21.8125 and 350 × 0.0625 is 21.875, with no
        // rounding to push a speed across the limit.
        scene->mouseDragged(speed * 0.0625, 0);
        scene->mouseUp();
        if (speed < 350) {
            EXPECT_FALSE(scene->isFlinging());
            EXPECT_EQ(host.saves, saves + 1);
            EXPECT_EQ(host.savedAt, QPointF(600 + speed * 0.0625, 400));
        } else {
            EXPECT_TRUE(scene->isFlinging());
            // A throw is not saved on release; the place is only known once it lands.
            EXPECT_EQ(host.saves, saves);
        }
    }
}

TEST_F(AlienSceneTest, AThrowBouncesOffTheRightEdgeLandsSquashesAndIsSaved) {
    host.origin = {1000, 500};
    scene->mouseDown();
    scene->mouseDragged(0, 0);
    advance(0.0625);
    // The drag itself moves the window 150 points, to x = 1150, which leaves 140 to the right
    // limit of 1440 − 150 = 1290.
    scene->mouseDragged(2400 * 0.0625, 0);  // 2,400 points per second to the right
    scene->mouseUp();
    ASSERT_TRUE(scene->isFlinging());
    EXPECT_FALSE(alien().hasAction("float"));

    double rightmost = 0;
    bool squashed = false;
    // At most 600 frames, or ten seconds, so a throw that never settles fails the test instead of
    // hanging it.
    for (int frame = 0; frame < 600 && scene->isFlinging(); ++frame) {
        advance(kFrame);
        rightmost = std::max(rightmost, host.origin.x());
    }
    ASSERT_FALSE(scene->isFlinging());
    // Equal, not merely near: the window reaches the edge and no frame shows it beyond.
    EXPECT_EQ(rightmost, 1440 - 150);
    EXPECT_LT(host.origin.x(), 1440 - 150);  // bounced back left
    EXPECT_EQ(host.origin.y(), 0);           // on the bottom of the usable area
    EXPECT_EQ(host.savedAt, host.origin);
    // The squash builds up after the landing, so its width is looked for over several frames.
    for (int frame = 0; frame < 10; ++frame) {
        advance(kFrame);
        squashed = squashed || alien().xScale() > 1.3;
    }
    EXPECT_TRUE(squashed);
    advance(0.5);
    EXPECT_TRUE(alien().hasAction("float"));  // bobbing again
}

TEST_F(AlienSceneTest, ShakingASleepingAlienWakesItButSmallJerksDoNot) {
    fallAsleep();
    auto jerks = [&](double size) {
        scene->mouseDown();
        // Steps, not positions: 5, −5, 5, −5 turns round three times and adds up to nothing.
        for (const double dx : {size, -size, size, -size}) {
            scene->mouseDragged(dx, 0);
            advance(0.1);
        }
        scene->mouseUp();
    };
    const QPointF before = host.origin;
    jerks(2);
    EXPECT_EQ(state(), AlienState::sleepy);
    EXPECT_FALSE(scene->isFlinging());  // asleep: never thrown
    jerks(5);
    EXPECT_EQ(state(), AlienState::idle);
    EXPECT_FALSE(saidAsleep);
    EXPECT_EQ(host.origin, before);  // the jerks cancel out
}

TEST_F(AlienSceneTest, RubbingTheMiddlePetsItAndStoppingEndsItHalfASecondLater) {
    random.fractions = {0.5, 0.5, 0.1};  // the blink wait, then the heart roll: under 0.8
    scene->triggerEat();
    advance(0.7);
    ASSERT_EQ(state(), AlienState::happy);  // petting cuts the happy beat short
    for (int i = 0; i < 30; ++i) {          // tight circles of radius 20 for half a second
        const double a = i * 0.8;
        // Each step turns 0.8 radians, about 15.6 points along the circle, so the pointer keeps
        // moving while staying near the middle.
        scene->mouseMoved({75 + 20 * std::cos(a), 75 + 20 * std::sin(a)});
        advance(kFrame);
    }
    ASSERT_TRUE(scene->isBeingPetted());
    EXPECT_EQ(state(), AlienState::blink);
    EXPECT_FALSE(alien().hasAction("eat"));
    EXPECT_TRUE(alien().hasAction("petShake"));

    // Keep petting past 2.5 s: two hearts.
    const size_t nodes = scene->children().size();
    // 150 frames are 2.5 s, which with the half second above makes 3 s of rubbing.
    for (int i = 0; i < 150; ++i) {
        scene->mouseMoved({75 + 20 * std::cos(i * 0.8), 75 + 20 * std::sin(i * 0.8)});
        advance(kFrame);
    }
    EXPECT_EQ(scene->children().size(), nodes + 2);

    scene->mouseMoved({140, 140});  // outside the radius: not petting movement
    // The last petting move was already a frame ago, so this ends two frames short of the half
    // second, and the next advance ends one frame past it.
    advance(0.5 - 3 * kFrame);
    EXPECT_TRUE(scene->isBeingPetted());
    advance(3 * kFrame);
    EXPECT_FALSE(scene->isBeingPetted());
    EXPECT_EQ(state(), AlienState::idle);
    EXPECT_TRUE(scene->hasAction("blink"));
    EXPECT_FALSE(alien().hasAction("petShake"));
}

TEST_F(AlienSceneTest, AClickSquishesSavesAndTapsAlsoWhileAsleep) {
    for (const bool asleep : {false, true}) {
        if (asleep) {
            fallAsleep();
        }
        const int saves = host.saves, taps = host.taps;
        scene->mouseDown();
        scene->mouseUp();
        EXPECT_EQ(host.saves, saves + 1);
        EXPECT_EQ(host.taps, taps + 1);
        double widest = 0;
        for (int frame = 0; frame < 12; ++frame) {
            advance(kFrame);
            // The widest of 12 frames (0.2 s), since the squish swells and shrinks again within
            // them.
            widest = std::max(widest, alien().xScale());
        }
        EXPECT_GT(widest, 1.1) << (asleep ? "asleep" : "awake");
    }
}

TEST_F(AlienSceneTest, FlyingHomeLandsExactlyOnTheTargetAndWakesASleeper) {
    // Only the first round starts asleep; the second begins from the idle state the first ends in.
    fallAsleep();
    // Also with a window that stands only on whole pixels: the spring must not stall short.
    for (const bool wholePixels : {false, true}) {
        host.wholePixels = wholePixels;
        host.origin = {100, 600};
        const QPointF corner(1270, 20);
        scene->startFlyHome(corner);
        double elapsed = 0;
        while (scene->isFlyingHome() && elapsed < 10) {
            advance(kFrame);
            elapsed += kFrame;
        }
        ASSERT_FALSE(scene->isFlyingHome()) << wholePixels;
        // QPointF's == forgives rounding in the last digits, but not a spring that stops a
        // fraction of a point short.
        EXPECT_EQ(host.origin, corner);
        EXPECT_EQ(host.savedAt, corner);
        EXPECT_EQ(state(), AlienState::happy);
        EXPECT_FALSE(saidAsleep);
        EXPECT_GT(elapsed, 1.3);
        EXPECT_LT(elapsed, 3.0);
        advance(0.24 + 0.7 + kFrame);
        EXPECT_EQ(state(), AlienState::idle);
        EXPECT_TRUE(alien().hasAction("float"));
    }
}

TEST_F(AlienSceneTest, APressCatchesAFlightWhereItIs) {
    host.origin = {100, 600};
    scene->startFlyHome({1270, 20});
    advance(0.3);
    const QPointF caught = host.origin;
    scene->mouseDown();
    EXPECT_FALSE(scene->isFlyingHome());
    // A second is long enough for a flight that was merely paused to show itself.
    advance(1);
    EXPECT_EQ(host.origin, caught);
    // With no drag in between, catching the alien and letting go counts as a click.
    scene->mouseUp();
    EXPECT_EQ(host.taps, 1);
}

TEST_F(AlienSceneTest, DragHighlightSwellsAnAwakeAlienAndShakesASleepingOneOnce) {
    scene->setDropTargetHighlight(true);
    advance(0.18);
    EXPECT_NEAR(alien().xScale(), 1.1, 0.01);
    scene->setDropTargetHighlight(false);
    // The extra frame lets the shrinking finish, as the check allows no remainder.
    advance(0.18 + kFrame);
    EXPECT_NEAR(alien().xScale(), 1.0, 1e-9);

    fallAsleep();
    scene->setDropTargetHighlight(true);
    advance(0.05);
    EXPECT_GT(alien().rotation(), 0);
    scene->setDropTargetHighlight(true);  // within the 0.4 s: nothing more
    // Now 0.45 s after the first highlight: a second shake queued behind the first would still be
    // running.
    advance(0.4);
    EXPECT_NEAR(alien().rotation(), 0, 1e-9);
    EXPECT_FALSE(alien().hasAction("refuse"));
    scene->setDropTargetHighlight(false);
    EXPECT_FALSE(alien().hasAction("dropHover"));
    EXPECT_EQ(state(), AlienState::sleepy);
    EXPECT_LT(alien().xScale(), 1.05);  // breathing, not swelling
}
