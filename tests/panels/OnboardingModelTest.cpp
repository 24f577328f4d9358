// The first-run walk-through's steps on virtual time: the buttons, a fed tab on each step, the
// pause before the last step, and finishing for good.
#include "panels/OnboardingModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "RecordingAnalytics.h"
#include "TempDir.h"
#include "platform/UserDefaults.h"
#include "platform/VirtualClock.h"

using namespace grubble;
using namespace grubble::testing;

namespace {

// Each test gets its own temp folder, so a completion flag written by one can't be seen by
// another. Time moves only when a test advances the clock, which makes the pause after a fed tab
// exact.
class OnboardingModelTest : public ::testing::Test {
protected:
    // The model moved to `step` by its buttons, with the events of the way there forgotten.
    void walkTo(int step) {
        // Each press moves one step, so reaching Feed from Welcome takes two. A step already
        // reached or passed leaves the model as it is, since nothing here goes back.
        while (model.step() < step) {
            model.advance();
        }
        analytics.events.clear();
    }

    TempDir config;
    UserDefaults defaults{QString::fromStdString((config.path() / "Grubble.conf").string())};
    VirtualClock clock;
    RecordingAnalytics analytics;
    // Built from the members above it, so it stays declared last: members are made in order of
    // declaration and destroyed in reverse.
    OnboardingModel model{analytics, clock, defaults, true};
};

}  // namespace

TEST_F(OnboardingModelTest, TheButtonsWalkThroughTheStepsAndStopAtTheLast) {
    EXPECT_EQ(model.step(), OnboardingModel::Welcome);
    QSignalSpy changes(&model, &OnboardingModel::stepChanged);
    // Five presses for three moves: the last two find the model on Success and must add neither a
    // signal nor an event.
    for (int i = 0; i < 5; ++i) {
        model.advance();
    }
    EXPECT_EQ(model.step(), OnboardingModel::Success);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(analytics.events,
              (std::vector<std::string>{"onboarding_step step=1", "onboarding_step step=2",
                                        "onboarding_step step=3"}));
}

TEST_F(OnboardingModelTest, AFedTabMovesOnlyTheFeedStepAndOnlyAfterItsPause) {
    struct Case {
        OnboardingModel::Step step;
        bool shows;
    };
    for (const Case c :
         {Case{OnboardingModel::Welcome, false}, Case{OnboardingModel::Install, false},
          Case{OnboardingModel::Feed, true}, Case{OnboardingModel::Success, false}}) {
        SCOPED_TRACE(c.step);
        RecordingAnalytics events;
        // A new model and recorder for each case, so no step or event carries over. Only the clock
        // is shared.
        OnboardingModel fresh(events, clock, defaults, true);
        while (fresh.step() < c.step) {
            fresh.advance();
        }
        // Drops the events of the walk, leaving just what the fed tab causes: one for Feed, none
        // for the others.
        events.events.clear();
        fresh.tabFed();
        EXPECT_EQ(fresh.fedTab(), c.shows);
        EXPECT_EQ(fresh.step(), c.step);  // "Tab eaten!" first, the next step later
        clock.advance(5);
        EXPECT_EQ(fresh.step(), c.shows ? OnboardingModel::Success : c.step);
        EXPECT_EQ(events.events.size(), c.shows ? 1u : 0u);
    }
}

TEST_F(OnboardingModelTest, ASecondTabWithinThePauseAdvancesOnceAtTheFirstsTime) {
    walkTo(OnboardingModel::Feed);
    model.tabFed();
    clock.advance(0.3);
    model.tabFed();
    // Now 0.59 s after the first tab and 0.29 s after the second, so still waiting. The next 0.02
    // s makes it 0.61 s after the first. Had the second tab restarted the pause, the step would
    // still be Feed then.
    clock.advance(0.29);
    EXPECT_EQ(model.step(), OnboardingModel::Feed);
    clock.advance(0.02);
    EXPECT_EQ(model.step(), OnboardingModel::Success);
    // Long enough for a pause begun by the second tab to run out too; the single event below shows
    // that it moved nothing.
    clock.advance(5);
    EXPECT_EQ(model.step(), OnboardingModel::Success);
    EXPECT_TRUE(model.fedTab());
    EXPECT_EQ(analytics.events, std::vector<std::string>{"onboarding_step step=3"});
}

TEST_F(OnboardingModelTest, DoneMarksOnboardingCompleteForGood) {
    walkTo(OnboardingModel::Success);
    QSignalSpy finished(&model, &OnboardingModel::finished);
    model.finish();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(analytics.events, std::vector<std::string>{"onboarding_completed"});
    // Read from the stored settings rather than from the model, as the next launch would find it.
    EXPECT_TRUE(readFlag(defaults.open(), settings::kOnboardingComplete));
}

TEST_F(OnboardingModelTest, WithoutATrayTheLastStepSaysWhereTheMenuIs) {
    const OnboardingModel trayless(analytics, clock, defaults, false);
    EXPECT_FALSE(model.successDescription().contains(QStringLiteral("right-click")));
    // The text without a tray is the usual one with the hint added at its end, not a separate
    // wording.
    EXPECT_TRUE(trayless.successDescription().startsWith(model.successDescription()));
    EXPECT_TRUE(trayless.successDescription().contains(
        QStringLiteral("right-click the alien for Settings and Quit")));
}
