// The walk-through's window on the offscreen platform: its QML loads cleanly, the dots and the
// step shown follow the model, each step's text fits its card, a fed tab on the feed step shows
// "Tab eaten!", and the window is released when it closes, by "Done" (for good) or by its close
// button (until the next launch).
#include "panels/OnboardingWindowController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>

#include "ManualAnimationDriver.h"
#include "RecordingAnalytics.h"
#include "TempDir.h"
#include "panels/OnboardingModel.h"
#include "panels/PanelWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/VirtualClock.h"
#include "shared/NotificationNames.h"

using namespace grubble;
using namespace grubble::testing;

namespace {

class OnboardingWindowControllerTest : public ::testing::Test {
protected:
    std::unique_ptr<OnboardingWindowController> make() {
        return std::make_unique<OnboardingWindowController>(
            OnboardingWindowController::Parts{analytics, clock, defaults, &notifications, true});
    }
    // The item called `name` anywhere in the window's item tree (made by a Repeater too).
    static QQuickItem* item(OnboardingWindowController& controller, const QString& name) {
        QQuickView* view = controller.window().view();
        return view ? find(view->rootObject(), name) : nullptr;
    }
    static QQuickItem* find(QQuickItem* parent, const QString& name) {
        if (parent->objectName() == name) {
            return parent;
        }
        for (QQuickItem* child : parent->childItems()) {
            if (QQuickItem* found = find(child, name)) {
                return found;
            }
        }
        return nullptr;
    }
    // Lets deferred deletions run, as the event loop would.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    ManualAnimationDriver animations;
    TempDir config;
    UserDefaults defaults{QString::fromStdString((config.path() / "Grubble.conf").string())};
    VirtualClock clock;
    RecordingAnalytics analytics;
    NotificationCenter notifications;
};

}  // namespace

TEST_F(OnboardingWindowControllerTest, ShowsTheWelcomeWindowWithTheFirstDotLit) {
    auto controller = make();
    controller->show();
    QQuickView* view = controller->window().view();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->title(), QStringLiteral("Welcome to Grubble"));
    EXPECT_EQ(view->size(), QSize(400, 340));
    EXPECT_EQ(view->minimumSize(), view->maximumSize());
    EXPECT_TRUE(view->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(view->flags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(controller->window().qmlWarnings().isEmpty())
        << controller->window().qmlWarnings().join('\n').toStdString();
}

TEST_F(OnboardingWindowControllerTest, TheStepShownAndTheLitDotFollowTheModel) {
    auto controller = make();
    controller->show();
    OnboardingModel& model = controller->model();
    const char* steps[] = {"welcomeStep", "installStep", "feedStep", "successStep"};
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(model.step(), step);
        for (int i = 0; i < 4; ++i) {
            QQuickItem* dot = item(*controller, QStringLiteral("dot%1").arg(i));
            ASSERT_NE(dot, nullptr);
            EXPECT_EQ(dot->property("current").toBool(), i == step) << "dot " << i;
            EXPECT_EQ(item(*controller, QLatin1String(steps[i]))->property("shown").toBool(),
                      i == step)
                << steps[i];
        }
        if (step == OnboardingModel::Feed) {
            EXPECT_FALSE(item(*controller, QStringLiteral("tabEaten"))->isVisible());
            notifications.deliver(QString::fromLatin1(notifications::kDidFeedTab));
            animations.advanceBy(300);
            EXPECT_TRUE(item(*controller, QStringLiteral("tabEaten"))->isVisible());
            EXPECT_EQ(item(*controller, QStringLiteral("tabEaten"))->opacity(), 1.0);
            clock.advance(OnboardingModel::kFedAdvanceDelay);
        } else {
            model.advance();
        }
    }
}

// Each card's texts end above its button: the window has a fixed size, and a longer text would
// run under the button rather than grow it.
TEST_F(OnboardingWindowControllerTest, EveryStepsTextFitsAboveItsButton) {
    auto controller = make();
    controller->show();
    for (const char* name : {"welcomeStep", "installStep", "successStep"}) {
        SCOPED_TRACE(name);
        QQuickItem* step = item(*controller, QLatin1String(name));
        ASSERT_NE(step, nullptr);
        // A step is its column of texts and its button.
        const QList<QQuickItem*> parts = step->childItems();
        ASSERT_EQ(parts.size(), 2);
        QQuickItem* column = parts[0];
        QQuickItem* button = parts[1];
        ASSERT_FALSE(column->childItems().isEmpty());
        QQuickItem* last = column->childItems().last();
        const qreal textBottom = last->mapToItem(step, QPointF(0, last->height())).y();
        EXPECT_LE(textBottom, button->y()) << last->property("text").toString().toStdString();
    }
}

TEST_F(OnboardingWindowControllerTest, DoneClosesAndReleasesTheWindowForGood) {
    auto controller = make();
    controller->show();
    QPointer<QQuickView> view = controller->window().view();
    QSignalSpy closed(controller.get(), &OnboardingWindowController::closed);
    while (controller->model().step() < OnboardingModel::Success) {
        controller->model().advance();
    }
    QQuickItem* success = item(*controller, QStringLiteral("successStep"));
    ASSERT_NE(success, nullptr);
    // The step's own button, as a click would press it.
    ASSERT_TRUE(QMetaObject::invokeMethod(success, "action"));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(controller->window().isVisible());
    settle();
    EXPECT_TRUE(view.isNull()) << "the window and its QML engine are released";
    EXPECT_TRUE(OnboardingWindowController::isComplete(defaults));

    controller->show();
    EXPECT_EQ(controller->window().view(), nullptr);
    EXPECT_TRUE(make()->window().view() == nullptr);
}

TEST_F(OnboardingWindowControllerTest, TheCloseButtonLeavesItForTheNextLaunch) {
    auto controller = make();
    controller->show();
    controller->model().advance();
    QPointer<QQuickView> view = controller->window().view();
    // What the window manager's close button does.
    view->close();
    settle();
    EXPECT_TRUE(view.isNull());
    EXPECT_FALSE(OnboardingWindowController::isComplete(defaults));
    // This run shows it no more; the next one starts it again from the welcome.
    controller->show();
    EXPECT_EQ(controller->window().view(), nullptr);
    controller.reset();
    auto next = make();
    next->show();
    ASSERT_NE(next->window().view(), nullptr);
    EXPECT_EQ(next->model().step(), OnboardingModel::Welcome);
}
