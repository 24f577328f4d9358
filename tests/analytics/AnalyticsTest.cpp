// The app's analytics against a real HTTP server on 127.0.0.1, with the settings in a temp config
// home.
#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QUuid>

#include "LocalHttpServer.h"
#include "QtWait.h"
#include "TempDir.h"
#include "analytics/AnalyticsClient.h"
#include "analytics/UsageAnalytics.h"
#include "platform/QtClock.h"
#include "platform/UserDefaults.h"
#include "platform/VirtualClock.h"

namespace grubble {
namespace {

using testing::eventually;
using testing::HttpRequest;
using testing::LocalHttpServer;

// Taken from the client, so the tests that advance a virtual clock follow its limit.
constexpr double kTimeout = AnalyticsClient::kRequestTimeoutSeconds;

// Opened anew for each use: QSettings objects on the same file in one process see each other's
// changes at once. QSettings cannot be copied, so the return relies on C++17 constructing it
// directly in the caller.
QSettings settingsFile() {
    return QSettings(QStringLiteral("com.grubble"), QStringLiteral("Grubble"));
}

// Writes past UsageAnalytics, which is how a test plays a choice made before launch or an edit
// from outside.
void store(const settings::Key& key, const QVariant& value) {
    settingsFile().setValue(settingName(key), value);
}

// Tells a missing key from one that holds an empty or false value, which a converted value would
// not show.
bool isStored(const settings::Key& key) {
    return settingsFile().contains(settingName(key));
}

QString storedId() {
    return settingsFile().value(settingName(settings::kAnalyticsDistinctId)).toString();
}

// Gives each test a listening server and settings that hold nothing but its address. The tests
// construct UsageAnalytics themselves, because what is stored before that moment is part of what
// they check.
class AnalyticsTest : public ::testing::Test {
protected:
    QtClock realClock;      // the wall time and the timeouts as the app has them
    UserDefaults defaults;  // the user's own file, in the run's own home

    void SetUp() override {
        // The settings file can outlast a single test, so an opt-in or identifier left by an
        // earlier one has to go first.
        settingsFile().clear();
        // A fatal failure here makes gtest skip the test body, so no test runs without its server.
        ASSERT_TRUE(server.listen());
        store(settings::kAnalyticsHost, server.url());
    }

    // Returns once at least this many requests are in, so it does not rule out extra ones. Tests
    // that need an exact number compare the size or the event list afterwards.
    bool received(size_t count) {
        return eventually([&] { return server.requests().size() >= count; });
    }

    LocalHttpServer server;
};

// --- Off ------------------------------------------------------------------------------------

// The user's choice before launch: never made, or switched off.
class AnalyticsOffTest : public AnalyticsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AnalyticsOffTest, SendsNothingOpensNothingAndMakesNoIdentifier) {
    const bool switchedOff = GetParam();
    // With false nothing is stored, so that run shows that a missing choice counts as a no.
    if (switchedOff) {
        store(settings::kAnalyticsOptIn, false);
    }
    UsageAnalytics analytics(realClock, defaults);
    analytics.track(QStringLiteral("app_launched"));
    analytics.track(QStringLiteral("onboarding_step"), {{QStringLiteral("step"), 1}});

    EXPECT_FALSE(analytics.isConfigured());
    EXPECT_EQ(analytics.pendingEventCount(), 0);
    // findChildren() searches the whole tree below the object, so a manager owned by a nested
    // child would be found too.
    EXPECT_TRUE(analytics.findChildren<QNetworkAccessManager*>().isEmpty());
    EXPECT_FALSE(isStored(settings::kAnalyticsDistinctId));

    // Opting in afterwards sends only what comes after: had the earlier events been queued
    // anywhere, they would arrive first.
    analytics.setOptedIn(true);
    analytics.track(QStringLiteral("settings_opened"));
    ASSERT_TRUE(received(1));
    EXPECT_EQ(server.events(), QStringList{QStringLiteral("settings_opened")});
    // Counts connections over the whole test: the one for settings_opened, and none from before
    // the opt-in.
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

INSTANTIATE_TEST_SUITE_P(Choice, AnalyticsOffTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& choice) {
                             return std::string(choice.param ? "SwitchedOff" : "NeverMade");
                         });

// --- Opting in and the wire format -----------------------------------------------------------

TEST_F(AnalyticsTest, OptingInWhileRunningSetsUpOnceIdentifiesAndSendsEventsInOrder) {
    // A trailing slash on the host must not double the path's.
    store(settings::kAnalyticsHost, server.url() + QStringLiteral("/"));
    // Month, day, hour and milliseconds all need padding here: 45 ms has to come out as .045.
    const QDateTime first(QDate(2024, 3, 5), QTime(7, 8, 9, 45), Qt::UTC);
    const QDateTime second(QDate(2024, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    VirtualClock clock(std::chrono::system_clock::time_point(
        std::chrono::milliseconds(first.toMSecsSinceEpoch())));
    UsageAnalytics analytics(clock, defaults);
    ASSERT_FALSE(analytics.isConfigured());

    analytics.setOptedIn(true);
    EXPECT_TRUE(analytics.isConfigured());
    EXPECT_TRUE(settingsFile().value(settingName(settings::kAnalyticsOptIn)).toBool());
    const QString id = storedId();
    // Text that is no UUID parses to the null one and prints as zeros, so it would differ from the
    // id. A stored null UUID would pass this line and is caught by the next.
    EXPECT_EQ(id, QUuid(id).toString(QUuid::WithoutBraces));
    EXPECT_FALSE(QUuid(id).isNull());
    auto* client = analytics.findChild<AnalyticsClient*>();
    ASSERT_NE(client, nullptr);

    // Opting in twice must leave the same client and the same identifier, not a second set.
    analytics.setOptedIn(true);
    EXPECT_EQ(analytics.findChildren<AnalyticsClient*>(), QList<AnalyticsClient*>{client});
    EXPECT_EQ(analytics.persistedDistinctId(), id);

    analytics.track(QStringLiteral("tab_fed"));
    // The event has to be at the server before the clock moves: the jump to the second moment is
    // over 301 days, far past the request timeout, and could end a request that was still on its
    // way.
    ASSERT_TRUE(received(1));
    // Each event keeps the moment it was recorded, not the moment it is sent.
    clock.advance(double(first.msecsTo(second)) / 1000);
    analytics.track(QStringLiteral("onboarding_step"), {{QStringLiteral("step"), 1}});
    analytics.track(QStringLiteral("reaction_shown"),
                    {{QStringLiteral("bucket"), QStringLiteral("pattern")}});
    ASSERT_TRUE(received(3));

    // The api_key is what goes out when the settings hold no project key, as here; the restart
    // test stores one and sees that sent instead.
    const auto body = [&](const char* event, const QJsonObject& properties, const char* at) {
        return QJsonObject{{"api_key", "grubble-desktop"},
                           {"event", event},
                           {"distinct_id", id},
                           {"properties", properties},
                           {"timestamp", at}};
    };
    const std::vector<QJsonObject> expected{
        body("tab_fed", {}, "2024-03-05T07:08:09.045Z"),
        body("onboarding_step", {{"step", 1}}, "2024-12-31T23:59:59.999Z"),
        body("reaction_shown", {{"bucket", "pattern"}}, "2024-12-31T23:59:59.999Z"),
    };
    // Exact, where received(3) would accept more, and it keeps the index below in range.
    ASSERT_EQ(server.requests().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const HttpRequest& request = server.requests()[i];
        SCOPED_TRACE(request.body.toStdString());
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/capture/");
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        // Compares whole objects, so a missing or an additional field fails as well; the order of
        // the fields does not matter.
        EXPECT_EQ(request.json(), expected[i]);
    }
    // The step is a JSON number, not text.
    EXPECT_TRUE(server.requests()[1].body.contains("\"step\":1"));
}

// --- Opting out ------------------------------------------------------------------------------

TEST_F(AnalyticsTest, OptingOutStopsEventsAtOnceAndOptingInAgainKeepsTheIdentifier) {
    UsageAnalytics analytics(realClock, defaults);
    analytics.setOptedIn(true);
    const QString id = analytics.persistedDistinctId();
    analytics.track(QStringLiteral("tab_fed"));
    ASSERT_TRUE(received(1));

    // One event in flight on a server that does not answer, one queued behind it.
    server.holdNext(1);
    analytics.track(QStringLiteral("in_flight"));
    // Wait until the server has it: opting out sooner could drop the event before it was sent, and
    // the list of events below would lack it.
    ASSERT_TRUE(received(2));
    analytics.track(QStringLiteral("queued"));
    // The request being sent counts as pending together with the one waiting behind it.
    EXPECT_EQ(analytics.pendingEventCount(), 2);

    analytics.setOptedIn(false);
    EXPECT_EQ(analytics.pendingEventCount(), 0);
    EXPECT_FALSE(settingsFile().value(settingName(settings::kAnalyticsOptIn)).toBool());
    // Opting out empties the queue but leaves the client set up.
    EXPECT_TRUE(analytics.isConfigured());
    analytics.track(QStringLiteral("while_off"));
    EXPECT_EQ(analytics.pendingEventCount(), 0);

    analytics.setOptedIn(true);
    analytics.track(QStringLiteral("tab_dropped"));
    ASSERT_TRUE(received(3));
    // Neither the queued event nor the one tracked while off appears: opting in again does not
    // bring dropped events back.
    EXPECT_EQ(server.events(), (QStringList{"tab_fed", "in_flight", "tab_dropped"}));
    EXPECT_EQ(server.requests().back().json().value("distinct_id").toString(), id);
    EXPECT_EQ(storedId(), id);

    // The choice is read for every event: switched off behind the app's back (the settings
    // file edited), the next event goes nowhere although the client is set up and opted in.
    store(settings::kAnalyticsOptIn, false);
    analytics.track(QStringLiteral("edited_off"));
    EXPECT_EQ(analytics.pendingEventCount(), 0);
}

// --- Restart ---------------------------------------------------------------------------------

TEST_F(AnalyticsTest, ChoiceAndIdentifierSurviveARestart) {
    store(settings::kAnalyticsProjectKey, QStringLiteral("test-project"));
    // Declared outside the block, since the first instance must be gone before the second starts;
    // otherwise the two would overlap and it would be no restart.
    QString id;
    {
        UsageAnalytics before(realClock, defaults);
        before.setOptedIn(true);
        id = before.persistedDistinctId();
    }
    // Where QSettings keeps this organisation and application under the config home. Reading the
    // raw bytes shows that the values reached the disk and not just the state that QSettings
    // objects share in memory.
    QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") +
               QStringLiteral("/com.grubble/Grubble.conf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("analyticsOptIn=true"));
    EXPECT_TRUE(saved.contains("analyticsDistinctId=" + id.toUtf8()));

    UsageAnalytics after(realClock, defaults);
    // No setOptedIn() this time: the stored choice alone has to set up the client in the
    // constructor.
    EXPECT_TRUE(after.isConfigured());
    after.track(QStringLiteral("app_launched"));
    ASSERT_TRUE(received(1));
    const QJsonObject sent = server.requests()[0].json();
    EXPECT_EQ(sent.value("event").toString(), "app_launched");
    EXPECT_EQ(sent.value("distinct_id").toString(), id);
    EXPECT_EQ(sent.value("api_key").toString(), "test-project");
    EXPECT_EQ(after.persistedDistinctId(), id);
}

// --- A host that cannot take events ----------------------------------------------------------

TEST_F(AnalyticsTest, RefusedConnectionDropsTheEventAndLaterOnesStillGoOut) {
    // Borrows a port by listening on it once. The server is gone at the end of the block, so a
    // connection to that port is refused.
    quint16 closedPort = 0;
    {
        LocalHttpServer gone;
        ASSERT_TRUE(gone.listen());
        closedPort = gone.port();
    }
    store(settings::kAnalyticsHost, QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    UsageAnalytics analytics(realClock, defaults);
    analytics.setOptedIn(true);
    analytics.track(QStringLiteral("lost"));
    EXPECT_EQ(analytics.pendingEventCount(), 1);  // track returned before any answer
    // The event leaves the count although nobody took it: a refused event is dropped, not kept for
    // another try.
    ASSERT_TRUE(eventually([&] { return analytics.pendingEventCount() == 0; }));

    LocalHttpServer back;
    // Has to be the same port, because that is the address the settings still name.
    ASSERT_TRUE(back.listen(closedPort));
    analytics.track(QStringLiteral("later"));
    ASSERT_TRUE(eventually([&] { return back.requests().size() == 1; }));
    EXPECT_EQ(back.events(), QStringList{QStringLiteral("later")});
}

TEST_F(AnalyticsTest, ServerThatNeverAnswersTimesOutAndLaterOnesStillGoOut) {
    // The timeout runs on this clock while the network is real, so time limits are crossed with
    // advance() and traffic is awaited with eventually().
    VirtualClock clock;
    server.holdNext(1);
    UsageAnalytics analytics(clock, defaults);
    analytics.setOptedIn(true);
    EXPECT_EQ(clock.pendingCount(), 0u);  // idle: no timer

    analytics.track(QStringLiteral("stuck"));
    analytics.track(QStringLiteral("next"));
    // Must come before the clock moves, or the request could time out without having reached the
    // server.
    ASSERT_TRUE(received(1));
    EXPECT_EQ(server.events(), QStringList{QStringLiteral("stuck")});  // one at a time

    clock.advance(kTimeout - 0.5);
    EXPECT_EQ(analytics.pendingEventCount(), 2);
    // Completes the timeout exactly. The stuck event is given up within this call, which leaves
    // one pending, and the next can go out.
    clock.advance(0.5);
    EXPECT_EQ(analytics.pendingEventCount(), 1);
    ASSERT_TRUE(received(2));
    ASSERT_TRUE(eventually([&] { return analytics.pendingEventCount() == 0; }));
    EXPECT_EQ(server.events(), (QStringList{"stuck", "next"}));
    EXPECT_EQ(clock.pendingCount(), 0u);  // the timeout is armed only while a request is out
}

TEST_F(AnalyticsTest, QueueBehindAHangingRequestIsBoundedAndDropsTheNewest) {
    VirtualClock clock;
    server.holdNext(1);
    UsageAnalytics analytics(clock, defaults);
    analytics.setOptedIn(true);
    QStringList tracked;
    // The first event goes out at once, the following kMaxQueued wait, and the last four of the
    // kMaxQueued + 5 find the queue full.
    for (int i = 0; i < AnalyticsClient::kMaxQueued + 5; ++i) {
        tracked << QStringLiteral("e%1").arg(i);
        analytics.track(tracked.back());
    }
    EXPECT_EQ(analytics.pendingEventCount(), AnalyticsClient::kMaxQueued + 1);
    ASSERT_TRUE(received(1));

    // One timeout is enough: the server holds back just the first request, and those queued behind
    // it are answered in turn.
    clock.advance(kTimeout);
    ASSERT_TRUE(eventually([&] { return analytics.pendingEventCount() == 0; }));
    analytics.track(QStringLiteral("last"));
    ASSERT_TRUE(eventually([&] { return server.events().endsWith(QStringLiteral("last")); }));
    // The expected events run from e0 to the one numbered kMaxQueued, then the later one. Had the
    // queue made room by dropping its oldest, e1 would be missing instead.
    EXPECT_EQ(server.events(), tracked.mid(0, AnalyticsClient::kMaxQueued + 1) << "last");
}

TEST_F(AnalyticsTest, DestroyingWithARequestInFlightAbandonsIt) {
    server.holdNext(1);
    auto analytics = std::make_unique<UsageAnalytics>(realClock, defaults);
    analytics->setOptedIn(true);
    analytics->track(QStringLiteral("in_flight"));
    analytics->track(QStringLiteral("queued"));
    ASSERT_TRUE(received(1));
    // Shows that there is a connection to lose, so the zero awaited below means that it was
    // closed.
    ASSERT_EQ(server.connectionsOpen(), 1);

    analytics.reset();
    ASSERT_TRUE(eventually([&] { return server.connectionsOpen() == 0; }));
    // The queued event was not sent on the way out: destruction does not flush the queue.
    EXPECT_EQ(server.events(), QStringList{QStringLiteral("in_flight")});
}

TEST_F(AnalyticsTest, HostThatIsNotAWebAddressGetsNoEvents) {
    // The target of the file address. It must still be empty at the end, so no event was written
    // to disk either.
    const testing::TempDir dir;
    const QString port = QString::number(server.port());
    const QStringList hosts{
        QStringLiteral("file://") + QString::fromStdString(dir.path().string()),
        QStringLiteral("ftp://127.0.0.1:") + port,
        QStringLiteral("127.0.0.1:") + port,
        QStringLiteral("http://"),
        QString(),
    };
    for (const QString& host : hosts) {
        SCOPED_TRACE(host.toStdString());
        store(settings::kAnalyticsHost, host);
        UsageAnalytics analytics(realClock, defaults);
        // The choice stays stored from the first round, so later instances already start opted in.
        // Both ways of being opted in, at construction and by this call, are therefore met with an
        // unusable host.
        analytics.setOptedIn(true);
        analytics.track(QStringLiteral("tab_fed"));
        // Checked without waiting: the event must not even enter the queue, where it would have no
        // way out.
        EXPECT_EQ(analytics.pendingEventCount(), 0);
        EXPECT_TRUE(analytics.findChildren<QNetworkAccessManager*>().isEmpty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace grubble
