/*
 * Drives a FullScreenWatcher with a fake window list, a settable screen rectangle and a virtual
 * clock, so neither a real desktop nor real waiting is involved. A test changes the windows or the
 * screen, then asks with detectFullScreen() or lets the answer travel through evaluateNow() or
 * spaceChanged() to the fullScreenStateChanged signal, whose values the fixture collects. Size and
 * ownership rules are checked the direct way, settling and flip reporting through the signal and
 * the times at which the list was asked. The alienScreen callback must be installed first, because
 * without it the answer is false.
 */
#include "alien/FullScreenWatcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QMetaMethod>
#include <memory>
#include <string>
#include <vector>

#include "platform/VirtualClock.h"

using namespace grubble;

namespace {

constexpr int64_t kOtherPid = 4242;

// Passes every condition except perhaps size, so a test changes just the field it is about.
ListedWindow appWindow(int width, int height, int64_t pid = kOtherPid) {
    return {.pid = pid, .ordinary = true, .size = QSize(width, height)};
}

// A session whose windows the test sets, and which records when it is asked.
class FakeWindowList : public WindowList {
public:
    explicit FakeWindowList(const Clock& clock) : clock_(clock) {}

    // An empty optional means that the list could not be had, while an empty vector is a desktop
    // without windows; both end as not covered.
    std::optional<std::vector<ListedWindow>> onScreenWindows() override {
        askedAt.push_back(clock_.now());
        return windows;
    }

    void report() { emit desktopChanged(); }
    // isSignalConnected() is protected in QObject, so the question has to be asked from inside a
    // subclass.
    bool hasListeners() const {
        return isSignalConnected(QMetaMethod::fromSignal(&WindowList::desktopChanged));
    }

    std::optional<std::vector<ListedWindow>> windows = std::vector<ListedWindow>{};
    std::vector<double> askedAt;

private:
    const Clock& clock_;
};

class FullScreenWatcherTest : public ::testing::Test {
protected:
    FullScreenWatcherTest() {
        // The callback reads the member anew at each call, so a test can change or reset the
        // screen without installing it again.
        watcher->alienScreen = [this] { return screen; };
        QObject::connect(watcher.get(), &FullScreenWatcher::fullScreenStateChanged,
                         [this](bool covered) { changes.push_back(covered); });
    }

    // Order matters: members are destroyed in reverse, so the watcher goes before the list and
    // clock it refers to, and before the vector its signal writes to.
    VirtualClock clock;
    FakeWindowList windows{clock};
    std::optional<QRect> screen = QRect(0, 0, 1920, 1080);
    std::vector<bool> changes;
    std::unique_ptr<FullScreenWatcher> watcher =
        std::make_unique<FullScreenWatcher>(clock, windows);
};

TEST_F(FullScreenWatcherTest, CoveredWhenAWindowIsAsWideAsTheScreenAndFillsMostOfIt) {
    struct Case {
        QRect screen;
        QSize window;
        bool covered;
    };
    // Width and coverage are separate conditions. At full width the limit is 0.95 * 900 = 855
    // pixels of height, yet 1437x900 fails on width although it fills 99.8 % of the screen.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {1920, 1080}, true},
        {{0, 0, 1440, 900}, {1440, 875}, true},   // 97.2 %: below a menu bar or panel
        {{0, 0, 1440, 900}, {1440, 855}, true},   // exactly 95 %
        {{0, 0, 1440, 900}, {1440, 854}, false},  // just under 95 %
        {{0, 0, 1440, 900}, {1438, 900}, true},   // 2 pixels narrow is still as wide
        {{0, 0, 1440, 900}, {1437, 900}, false},  // 3 pixels narrow is not
        {{0, 0, 1440, 900}, {2880, 1800}, true},  // larger than the screen
        {{0, 0, 1440, 900}, {1440, 0}, false},
        // Only sizes are compared: a window on a screen of the same size elsewhere counts.
        {{1920, 0, 1440, 900}, {1440, 900}, true},
        {{0, 0, 0, 0}, {1440, 900}, false},  // a screen with no area covers nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.window.width()) + "x" +
                     std::to_string(c.window.height()) + " on screen " +
                     std::to_string(c.screen.width()) + "x" + std::to_string(c.screen.height()));
        screen = c.screen;
        windows.windows = {{appWindow(c.window.width(), c.window.height())}};
        EXPECT_EQ(watcher->detectFullScreen(), c.covered);
    }
}

TEST_F(FullScreenWatcherTest, OnlyOrdinaryWindowsOfOtherProcessesWithAKnownSizeCount) {
    ListedWindow own = appWindow(1920, 1080, ::getpid());
    ListedWindow dock = appWindow(1920, 1080);
    dock.ordinary = false;
    // The size is unset, not 0x0, so the watcher meets an optional that holds nothing.
    ListedWindow unsized = appWindow(0, 0);
    unsized.size.reset();
    ListedWindow unknownOwner = appWindow(1920, 1080, 0);
    const ListedWindow small = appWindow(800, 600);

    struct Case {
        std::string name;
        std::vector<ListedWindow> windows;
        bool covered;
    };
    const Case cases[] = {
        {"own window", {own}, false},
        {"dock", {dock}, false},
        {"size unknown", {unsized}, false},
        {"none of them", {own, dock, unsized, small}, false},
        // Every window is looked at, not only the first or the top one.
        {"behind the skipped ones", {own, dock, unsized, small, appWindow(1920, 1080)}, true},
        {"owner unknown", {unknownOwner}, true},
        {"no windows", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.windows = c.windows;
        EXPECT_EQ(watcher->detectFullScreen(), c.covered);
    }
}

TEST_F(FullScreenWatcherTest, NotCoveredWhenTheScreenOrTheWindowListIsMissing) {
    windows.windows = {{appWindow(1920, 1080)}};
    // Shows that this window does cover, so each false below comes from what was taken away.
    ASSERT_TRUE(watcher->detectFullScreen());

    screen.reset();
    EXPECT_FALSE(watcher->detectFullScreen());
    watcher->alienScreen = nullptr;
    EXPECT_FALSE(watcher->detectFullScreen());

    // Puts the screen back, leaving the missing list as the sole reason for the last false.
    watcher->alienScreen = [this] { return screen; };
    screen = QRect(0, 0, 1920, 1080);
    windows.windows.reset();
    EXPECT_FALSE(watcher->detectFullScreen());
}

TEST_F(FullScreenWatcherTest, ABurstOfChangesIsDecidedOnceAfterItSettles) {
    windows.windows = {{appWindow(1920, 1080)}};
    // The list's own notification is the way in.
    windows.report();
    clock.advance(0.3);
    watcher->spaceChanged();
    clock.advance(0.3);
    windows.report();

    // The last change came at 0.6 s and each one restarts the wait, so the decision is due at 1.4
    // s and this stops at 1.39 s. Had the first change kept its own timer, the list would have
    // been asked at 0.8 s.
    clock.advance(0.79);
    EXPECT_TRUE(windows.askedAt.empty());
    EXPECT_TRUE(changes.empty());
    clock.advance(0.02);
    ASSERT_EQ(windows.askedAt.size(), 1u);
    EXPECT_DOUBLE_EQ(windows.askedAt[0], 1.4);
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_TRUE(watcher->currentlyFullScreen());

    clock.advance(10);
    EXPECT_EQ(windows.askedAt.size(), 1u);
}

TEST_F(FullScreenWatcherTest, ReportsOnlyWhenTheAnswerFlips) {
    struct Step {
        bool windowCovers;
        bool debounced;  // through spaceChanged() rather than evaluateNow()
        // The whole history since the start, not what this step added, so a repeated signal would
        // show as an extra entry.
        std::vector<bool> changesAfter;
    };
    const Step steps[] = {
        {false, false, {}},  // starts uncovered: nothing to say
        {true, false, {true}},
        {true, true, {true}},
        {false, true, {true, false}},
        {false, false, {true, false}},
        {true, true, {true, false, true}},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        windows.windows = {{appWindow(step.windowCovers ? 1920 : 800, 1080)}};
        if (step.debounced) {
            watcher->spaceChanged();
            clock.advance(FullScreenWatcher::kSettleSeconds);
        } else {
            watcher->evaluateNow();
        }
        EXPECT_EQ(changes, step.changesAfter);
        EXPECT_EQ(watcher->currentlyFullScreen(), step.windowCovers);
    }
}

TEST_F(FullScreenWatcherTest, ADestroyedWatcherDecidesNothingAndLeavesTheListAlone) {
    windows.windows = {{appWindow(1920, 1080)}};
    watcher->spaceChanged();
    // Dies with its wait still running. Timer and connection must go with it, since the clock and
    // the list live on and would otherwise call into a destroyed object.
    watcher.reset();
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(1);
    EXPECT_TRUE(windows.askedAt.empty());
    EXPECT_FALSE(windows.hasListeners());
}

}  // namespace
