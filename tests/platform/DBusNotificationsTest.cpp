// Notifications between the programs on a private session bus: what another connection posts
// arrives with its exact name and object, what the app posts reaches others and itself, and
// without a bus the app still hears its own.
#include "platform/DBusNotifications.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BusListener.h"
#include "QtWait.h"
#include "TempDir.h"
#include "shared/NotificationPoster.h"

using namespace grubble;
using namespace grubble::testing;

namespace {

struct Heard {
    std::vector<std::pair<QString, QString>> posted;
    void listen(DistributedNotifications& notifications) {
        QObject::connect(&notifications, &DistributedNotifications::posted,
                         [this](const QString& name, const QString& object) {
                             posted.emplace_back(name, object);
                         });
    }
};

}  // namespace

TEST(DBusNotificationsTest, WhatIsPostedOnTheBusIsHeardExactlyOnceByEveryone) {
    TempDir dir;
    PrivateBus bus(dir.path());
    DBusNotifications app(QString::fromStdString(bus.address()));
    ASSERT_TRUE(app.isConnected());
    Heard heard;
    heard.listen(app);

    // Another program posts, as the bridge does.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    NotificationPoster bridge;
    bridge.post("com.grubble.tabClosedFromWindow", R"({"remainingTitles":["Café ☕"]})");
    bridge.post("com.grubble.didFeedTab");
    ASSERT_TRUE(eventually([&] { return heard.posted.size() == 2; }));
    EXPECT_EQ(heard.posted[0], std::make_pair(QStringLiteral("com.grubble.tabClosedFromWindow"),
                                              QStringLiteral(R"({"remainingTitles":["Café ☕"]})")));
    EXPECT_EQ(heard.posted[1], std::make_pair(QStringLiteral("com.grubble.didFeedTab"), QString()));

    // The app posts: another program hears it, and so does the app, once.
    BusListener other(bus.address());
    app.post(QStringLiteral("com.grubble.didFeedTab"));
    const auto seen = other.next();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->name, "com.grubble.didFeedTab");
    EXPECT_EQ(seen->object, "");
    ASSERT_TRUE(eventually([&] { return heard.posted.size() == 3; }));
    bridge.post("com.grubble.saveFailed");  // a marker: nothing more of the app's arrives first
    ASSERT_TRUE(eventually([&] { return heard.posted.size() == 4; }));
    EXPECT_EQ(heard.posted[3].first, "com.grubble.saveFailed");
}

TEST(DBusNotificationsTest, WithoutABusTheAppStillHearsItselfOnTheNextTurn) {
    TempDir dir;
    DBusNotifications app(QStringLiteral("unix:path=") +
                          QString::fromStdString((dir.path() / "no-bus").string()));
    EXPECT_FALSE(app.isConnected());
    Heard heard;
    heard.listen(app);
    app.post(QStringLiteral("com.grubble.didFeedTab"), QStringLiteral("x"));
    EXPECT_TRUE(heard.posted.empty());  // not inside the poster's own call
    ASSERT_TRUE(eventually([&] { return !heard.posted.empty(); }));
    EXPECT_EQ(heard.posted,
              (std::vector<std::pair<QString, QString>>{{"com.grubble.didFeedTab", "x"}}));
}
