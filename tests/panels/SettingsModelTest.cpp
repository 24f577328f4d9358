// The settings' switches and button against real parts: the autostart entry in a temp config
// folder, analytics against a local HTTP server, and the app's notification centre.
#include "panels/SettingsModel.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <fstream>

#include "LocalHttpServer.h"
#include "QtWait.h"
#include "TempDir.h"
#include "analytics/UsageAnalytics.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/QtClock.h"
#include "platform/UserDefaults.h"
#include "platform/XdgAutostart.h"

using namespace grubble;
using namespace grubble::testing;

namespace {

// The temp folder holds both the settings file and the autostart folder, so the user's own are
// left alone. Clock, analytics and model are made inside each test, which lets a test prepare the
// settings or the folder before they exist.
class SettingsModelTest : public ::testing::Test {
protected:
    TempDir config;
    UserDefaults defaults{QString::fromStdString((config.path() / "Grubble.conf").string())};
    // The folder is only named here, not made, so a test can put something else in its place
    // first.
    XdgAutostart autostart{config.path() / "autostart", QStringLiteral("/usr/lib/grubble/Grubble")};
    NotificationCenter notifications;
};

}  // namespace

TEST_F(SettingsModelTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    QtClock clock;
    UsageAnalytics analytics(clock, defaults);
    SettingsModel model(autostart, analytics, notifications);
    EXPECT_FALSE(model.launchAtLogin());
    model.setLaunchAtLogin(true);
    EXPECT_TRUE(model.launchAtLogin());
    // Looks at the disk as well as the model, since the entry's file is what a login acts on.
    EXPECT_TRUE(std::filesystem::exists(autostart.file()));
    // A later window starts from what holds.
    EXPECT_TRUE(SettingsModel(autostart, analytics, notifications).launchAtLogin());
    model.setLaunchAtLogin(false);
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_FALSE(std::filesystem::exists(autostart.file()));
}

// A folder can't be made where a plain file has its name, so writing the entry fails even for
// root, which a read-only folder would not ensure. The stream is a temporary and closes at the end
// of its statement, so the file is there before the switch is turned on.
TEST_F(SettingsModelTest, ARefusedChangeSnapsTheSwitchBackToWhatHolds) {
    // A file stands where the autostart folder should be.
    std::ofstream(config.path() / "autostart") << "in the way";
    QtClock clock;
    UsageAnalytics analytics(clock, defaults);
    SettingsModel model(autostart, analytics, notifications);
    QSignalSpy changes(&model, &SettingsModel::launchAtLoginChanged);
    // The value is false before and after, so a signal sent only on a real change would leave the
    // count at 0.
    model.setLaunchAtLogin(true);
    EXPECT_FALSE(model.launchAtLogin());
    // Told all the same, so a switch the user moved moves back.
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(SettingsModelTest, AnalyticsOffAndOnAgainInOneProcess) {
    LocalHttpServer server;
    ASSERT_TRUE(server.listen());
    // Host and opt-in are stored before the analytics object is made, so it starts switched on and
    // sends to the local server.
    defaults.open().setValue(settingName(settings::kAnalyticsHost), server.url());
    defaults.open().setValue(settingName(settings::kAnalyticsOptIn), true);
    QtClock clock;
    UsageAnalytics analytics(clock, defaults);
    SettingsModel model(autostart, analytics, notifications);
    EXPECT_TRUE(model.analyticsEnabled());

    model.setAnalyticsEnabled(false);
    EXPECT_FALSE(defaults.open().value(settingName(settings::kAnalyticsOptIn)).toBool());
    // An event tracked while off must be dropped, not held back. If it were queued, it would go
    // out after the switch is on again and the server's list would hold two names.
    analytics.track(QStringLiteral("while_off"));
    model.setAnalyticsEnabled(true);
    EXPECT_TRUE(model.analyticsEnabled());
    EXPECT_TRUE(defaults.open().value(settingName(settings::kAnalyticsOptIn)).toBool());
    analytics.track(QStringLiteral("back_on"));
    ASSERT_TRUE(eventually([&] { return !server.events().isEmpty(); }));
    // Waiting for the first arrival alone could compare the list too early. With nothing pending,
    // no held event can still turn up, so the exact match below also proves that "while_off" was
    // never sent.
    ASSERT_TRUE(eventually([&] { return analytics.pendingEventCount() == 0; }));
    EXPECT_EQ(server.events(), QStringList{QStringLiteral("back_on")});
    // The same anonymous identity as before the pause.
    EXPECT_EQ(server.requests()[0].json().value(QStringLiteral("distinct_id")).toString(),
              defaults.open().value(settingName(settings::kAnalyticsDistinctId)).toString());
}

TEST_F(SettingsModelTest, ResetPositionAsksTheAppOnce) {
    QtClock clock;
    UsageAnalytics analytics(clock, defaults);
    SettingsModel model(autostart, analytics, notifications);
    // Listens on the notification centre, not the model, because the model only passes the request
    // on; nothing is moved here.
    QSignalSpy resets(&notifications, &NotificationCenter::resetPosition);
    model.resetPosition();
    EXPECT_EQ(resets.count(), 1);
}
