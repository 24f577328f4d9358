// The settings window on the offscreen platform: one window however often it is opened, each
// opening recorded; its switches driven as a click would drive them, a refused one snapping
// back; and its state kept while the window itself is released on close.
#include "panels/SettingsWindowController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QSignalSpy>

#include "RecordingAnalytics.h"
#include "RecordingUrlOpener.h"
#include "TempDir.h"
#include "panels/PanelWindow.h"
#include "panels/SettingsModel.h"
#include "platform/NotificationCenter.h"
#include "platform/XdgAutostart.h"

using namespace grubble;
using namespace grubble::testing;

namespace {

class SettingsWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings(QStringLiteral("com.grubble"), QStringLiteral("Grubble")).clear();
    }

    QQuickItem* control(const char* name) {
        QQuickView* view = controller.window().view();
        return view ? view->rootObject()->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
    }
    // What a click on a switch does: it flips, then says it was toggled.
    void flip(const char* name) {
        QQuickItem* item = control(name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(QMetaObject::invokeMethod(item, "toggle"));
        ASSERT_TRUE(QMetaObject::invokeMethod(item, "toggled"));
    }
    bool checked(const char* name) { return control(name)->property("checked").toBool(); }

    TempDir config;
    XdgAutostart autostart{config.path() / "autostart", QStringLiteral("/usr/lib/grubble/Grubble")};
    RecordingAnalytics analytics;
    NotificationCenter notifications;
    RecordingUrlOpener opener;
    std::filesystem::path backups = config.path() / "data" / "Backups";
    SettingsWindowController controller{{autostart, analytics, notifications, &opener, backups}};
};

}  // namespace

TEST_F(SettingsWindowControllerTest, OpeningTwiceShowsOneWindowAndRecordsBoth) {
    controller.show();
    QQuickView* view = controller.window().view();
    ASSERT_NE(view, nullptr);
    controller.show();
    EXPECT_EQ(controller.window().view(), view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->title(), QStringLiteral("Grubble"));
    EXPECT_EQ(view->size(), QSize(300, 236));
    EXPECT_EQ(analytics.events, (std::vector<std::string>{"settings_opened", "settings_opened"}));
    EXPECT_TRUE(controller.window().qmlWarnings().isEmpty())
        << controller.window().qmlWarnings().join('\n').toStdString();
}

TEST_F(SettingsWindowControllerTest, TheSwitchesChangeTheSettingsAndARefusalSnapsBack) {
    controller.show();
    flip("launchAtLogin");
    EXPECT_TRUE(checked("launchAtLogin"));
    EXPECT_TRUE(autostart.isEnabled());
    flip("launchAtLogin");
    EXPECT_FALSE(checked("launchAtLogin"));
    EXPECT_FALSE(std::filesystem::exists(autostart.file()));

    // Now a folder stands where the entry goes: the switch goes back off, and still follows
    // the model after.
    std::filesystem::create_directories(autostart.file() / "in the way");
    flip("launchAtLogin");
    EXPECT_FALSE(checked("launchAtLogin"));
    std::filesystem::remove_all(autostart.file());
    flip("launchAtLogin");
    EXPECT_TRUE(checked("launchAtLogin"));

    flip("analytics");
    EXPECT_TRUE(checked("analytics"));
    EXPECT_TRUE(analytics.isOptedIn());
}

TEST_F(SettingsWindowControllerTest, ClosingReleasesTheWindowAndKeepsWhatItShowed) {
    controller.show();
    flip("analytics");
    QPointer<QQuickView> view = controller.window().view();
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    controller.show();
    ASSERT_NE(controller.window().view(), nullptr);
    EXPECT_TRUE(checked("analytics"));
}

TEST_F(SettingsWindowControllerTest, ResetPositionIsAskedForByItsButton) {
    controller.show();
    QSignalSpy resets(&notifications, &NotificationCenter::resetPosition);
    ASSERT_TRUE(QMetaObject::invokeMethod(control("resetPosition"), "clicked"));
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(SettingsWindowControllerTest, OpenBackupsFolderShowsTheFolderMakingItWhenMissing) {
    controller.show();
    ASSERT_NE(control("openBackups"), nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(control("openBackups"), "clicked"));
    EXPECT_TRUE(std::filesystem::is_directory(backups));
    EXPECT_EQ(opener.opened,
              (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(backups.string()))}));
    // The whole window still fits its height with the new button.
    QQuickItem* button = control("openBackups");
    const QPointF bottom = button->mapToScene(QPointF(0, button->height()));
    EXPECT_LE(bottom.y(), controller.window().view()->height());
}

// An app that quits with the window open destroys it with its owner. The window then says it
// was hidden; nothing may hear that as the user closing it, from an owner half destroyed.
TEST_F(SettingsWindowControllerTest, DestroyedWhileShownItReportsNoClosing) {
    auto owner = std::make_unique<SettingsWindowController>(
        SettingsWindowController::Parts{autostart, analytics, notifications});
    owner->show();
    QPointer<QQuickView> view = owner->window().view();
    ASSERT_FALSE(view.isNull());
    QSignalSpy closings(&owner->window(), &PanelWindow::closed);
    owner.reset();
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(closings.count(), 0);
}
