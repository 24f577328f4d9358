// The launched app answering every feed: the bridge's notifications over a private session bus,
// links and images dropped on the alien, the notices, the pill and the commands for the browser.
// Qt on the offscreen platform, a real store, time virtual.
#include "controller/AppDelegate.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QQuickView>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>
#include <fstream>
#include <nlohmann/json.hpp>

#include "BusListener.h"
#include "QtWait.h"
#include "RecordingAnalytics.h"
#include "RecordingUrlOpener.h"
#include "ScriptedRandom.h"
#include "TempDir.h"
#include "alien/AlienWindow.h"
#include "analytics/Analytics.h"
#include "archive/ArchivePanelController.h"
#include "archive/ArchivePanelModel.h"
#include "archive/ArchiveViewModel.h"
#include "controller/StatusMenu.h"
#include "panels/OnboardingModel.h"
#include "panels/OnboardingWindowController.h"
#include "panels/PanelWindow.h"
#include "panels/SettingsModel.h"
#include "panels/SettingsWindowController.h"
#include "platform/NotificationCenter.h"
#include "platform/VirtualClock.h"
#include "platform/XdgAutostart.h"
#include "shared/DataDirectory.h"
#include "shared/NotificationNames.h"
#include "shared/NotificationPoster.h"
#include "store/DatabaseManager.h"
#include "translations/Translations.h"

using namespace grubble;
using namespace grubble::testing;
namespace names = grubble::notifications;
using Json = nlohmann::json;

namespace {

// Launches a new AppDelegate for each case and feeds it in two ways: post() sends over the private
// bus, so its effects are awaited with eventually(), while deliver() calls the notification center
// directly. Timed effects come only when a case advances the virtual clock. Results are read from
// the scene, the windows, the store, the recorded analytics and the command file. main owns the
// folder and the bus behind these two pointers and must set both before the tests run.
TempDir* home = nullptr;
// Needed by the case that puts a listener of its own on the bus, to see what the app does not
// post.
PrivateBus* bus = nullptr;

// Works through a connection of its own on the store's database file, as another process would. A
// failed ASSERT leaves only this helper, so the calling test carries on with the failure recorded.
void runSql(const std::filesystem::path& dataDir, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dataDir / kDatabaseFileName).c_str(), &db), SQLITE_OK);
    // Waits up to 2 s for a lock held by the app's connection instead of failing at once as busy.
    sqlite3_busy_timeout(db, 2000);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Member order matters here. The folder comes before the settings file placed in it, and the
// delegate comes after the clock, random sources, recorders and login item it is handed, so it is
// destroyed before them.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The walk-through has its own cases below; the others start where it was done.
        settings().setValue(QStringLiteral("onboardingComplete"), true);
        // Launching records app_launched. Clearing the events afterwards lets a case compare the
        // whole list with just what it caused.
        launch();
        analytics.events.clear();
    }
    QSettings settings() const { return defaults.open(); }
    // Each case has an archive of its own, so none sees another's rows or files.
    std::filesystem::path dataDir() const { return place.path() / "data"; }
    void execute(const char* sql) const { runSql(dataDir(), sql); }
    // To play a restart, call delegate.reset() first: the assignment builds the new delegate
    // before it destroys the old one, so two would otherwise run at once. Settings, database,
    // clock and recorded events carry over.
    void launch() {
        delegate =
            std::make_unique<AppDelegate>(clock, random,
                                          AppDelegate::Parts{.analytics = &analytics,
                                                             .defaults = defaults,
                                                             .reactionRandom = &reactionRandom,
                                                             .appDir = "/opt/grubble-test",
                                                             .dataDir = dataDir(),
                                                             .urlOpener = &opener,
                                                             .loginItem = &autostart});
        ASSERT_TRUE(delegate->applicationDidFinishLaunching());
        // Connected once launching is over and again for each new delegate; the count itself is
        // not reset by a relaunch.
        QObject::connect(delegate.get(), &AppDelegate::bridgeConnected,
                         [this] { ++bridgeConnections; });
    }

    AlienScene& scene() { return delegate->alienWindow()->scene(); }
    // One child of the scene is the alien's own node, so four children mean 3 hearts. Any other
    // node placed directly in the scene would be counted as a heart too.
    size_t hearts() { return scene().children().size() - 1; }
    bool eating() { return scene().alienNode()->hasAction("eat"); }
    // As the bridge posts it, over the bus.
    void post(const char* name, const std::string& object = {}) { poster.post(name, object); }
    // Skips the bus, so a case can check most effects on the next line. It also carries the names
    // the app does not accept from the bus, such as kResetPosition.
    void deliver(const char* name, const QString& object = {}) {
        delegate->notifications().deliver(QString::fromLatin1(name), object);
    }
    // The notices on screen with this title.
    static std::vector<QWindow*> shown(const char* title) {
        std::vector<QWindow*> windows;
        // The list holds hidden windows too, so a notice that was closed but not yet destroyed
        // must be left out by its visibility.
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible() && window->title() == QLatin1String(title)) {
                windows.push_back(window);
            }
        }
        return windows;
    }
    // Reads the file afresh, oldest command first. A missing file gives an empty list, and a line
    // that is not JSON throws and so fails the test.
    std::vector<Json> commands() const {
        std::vector<Json> lines;
        std::ifstream in(dataDir() / kOutboundFileName);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(Json::parse(line));
        }
        return lines;
    }
    bool has(const std::string& event) const { return analytics.has(event); }
    // Ten virtual seconds let the gulp and the hearts finish, so that eating() and hearts() start
    // from nothing in the next round.
    void letAnimationsEnd() { clock.advance(10); }

    TempDir place;
    UserDefaults defaults{QString::fromStdString((place.path() / "Grubble.conf").string())};
    VirtualClock clock;
    ScriptedRandom random;
    // Fractions of 0.5 never speak: every chance of a reaction is below a half.
    ScriptedRandom reactionRandom;
    RecordingAnalytics analytics;
    RecordingUrlOpener opener;
    // Reads home while the fixture is being built, which is why main sets it before RUN_ALL_TESTS.
    XdgAutostart autostart{home->path() / "config" / "autostart",
                           QStringLiteral("/opt/grubble-test/Grubble")};
    NotificationPoster poster;
    std::unique_ptr<AppDelegate> delegate;
    // Counts bridgeConnected signals. Several cases rely on it staying at 1 however many reports
    // follow the first.
    int bridgeConnections = 0;
};

}  // namespace

TEST_F(AppDelegateTest, LaunchRegistersTheBridgeAndEmptiesTheCommandFile) {
    // SetUp has already launched once, so the app is ended here to let a second launch find a
    // command left in the file.
    delegate.reset();
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the launch below.
        std::ofstream(dataDir() / kOutboundFileName) << R"({"type":"closeWindowTabs"})"
                                                     << "\n";
    }
    launch();
    EXPECT_EQ(std::filesystem::file_size(dataDir() / kOutboundFileName), 0u);
    const auto config = home->path() / "config";
    for (const char* browser : {"chromium", "google-chrome"}) {
        std::ifstream manifest(config / browser / "NativeMessagingHosts" /
                               "com.grubble.bridge.json");
        const Json text = Json::parse(manifest);
        EXPECT_EQ(text["path"], "/opt/grubble-test/GrubbleHelper") << browser;
    }
    // One event, not two: the one from the launch in SetUp was cleared there.
    EXPECT_EQ(analytics.events, std::vector<std::string>{"app_launched"});
}

// The bridge reads the marker: there while the alien sleeps, gone when it wakes or the app starts.
TEST_F(AppDelegateTest, TheSleepMarkerFollowsTheAlien) {
    const auto marker = dataDir() / kSleepMarkerFileName;
    EXPECT_FALSE(std::filesystem::exists(marker));
    // With nothing fed for 661 virtual seconds the alien has gone to sleep; a single feed then
    // wakes it.
    clock.advance(661);
    ASSERT_EQ(scene().currentState(), AlienState::sleepy);
    EXPECT_TRUE(std::filesystem::exists(marker));
    deliver(names::kDidFeedTab);
    EXPECT_FALSE(std::filesystem::exists(marker));

    clock.advance(661);
    ASSERT_TRUE(std::filesystem::exists(marker));
    // The marker is still on disk at this point, as after an app that ended while the alien slept.
    // It must be gone once the next launch is done.
    delegate.reset();
    launch();
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(AppDelegateTest, TheBridgesNotificationsReachTheAlienOverTheBus) {
    post(names::kDidFeedTab);
    // The post returns before the app has heard it, so the effect is awaited. The setting and the
    // event can then be checked directly.
    ASSERT_TRUE(eventually([&] { return eating(); }));
    EXPECT_TRUE(settings().value("bridgeEverConnected").toBool());
    EXPECT_TRUE(has("tab_fed"));

    post(names::kTabCount, "8");
    // Eight open tabs start the hungry tilt and seven end it, so the two posts test both sides of
    // the limit.
    ASSERT_TRUE(eventually([&] { return scene().alienNode()->hasAction("hungryTilt"); }));
    post(names::kTabCount, "7");
    ASSERT_TRUE(eventually([&] { return !scene().alienNode()->hasAction("hungryTilt"); }));
    post(names::kTabCount, "lots");   // no number: none open
    EXPECT_EQ(bridgeConnections, 1);  // only the first report counts

    post(names::kRefusedFeedWhileSleeping);
    ASSERT_TRUE(eventually([&] { return delegate->noticeBoard().activeHintToast() != nullptr; }));
    post(names::kSaveFailed);
    // The clock has not moved, so the hint for the refused feed is still up. It has the same
    // title, and the failed save makes the second.
    ASSERT_TRUE(eventually([&] { return shown("Grubble notice").size() == 2; }));

    post(names::kTabClosedFromWindow,
         R"({"windowId":2,"remainingTabIds":[31,32],"remainingTitles":["a","b"]})");
    ASSERT_TRUE(eventually([&] { return delegate->noticeBoard().activePillPanel() != nullptr; }));
}

TEST_F(AppDelegateTest, ABatchGulpsAndShedsHeartsByItsSize) {
    struct Case {
        const char* count;
        size_t hearts;
        double delay;
        const char* bucket;
    };
    // The rows fit half the count, rounded down and kept within 3 to 6 hearts: 7 gives 3, 8 gives
    // 4, 13 and above give 6. The delay is 0.28 s for each gulp, up to six gulps: 3 gives 0.84 s,
    // 7 and 40 both give 1.68 s. Text that is no number acts as 1, and 0 gulps once yet lands in
    // the 51+ bucket.
    const Case cases[] = {
        {"1", 3, 0.28, "1-5"},  {"3", 3, 0.84, "1-5"},   {"7", 3, 1.68, "6-15"},
        {"8", 4, 1.68, "6-15"}, {"13", 6, 1.68, "6-15"}, {"40", 6, 1.68, "16-50"},
        {"51", 6, 1.68, "51+"}, {"0", 3, 0.28, "51+"},   {"many", 3, 0.28, "1-5"},
    };
    for (const Case& c : cases) {
        analytics.events.clear();
        deliver(names::kDidFeedBatch, QString::fromLatin1(c.count));
        EXPECT_TRUE(eating()) << c.count;
        EXPECT_EQ(analytics.events,
                  std::vector<std::string>{std::string("tab_batch_fed count_bucket=") + c.bucket})
            << c.count;
        // Stops 10 ms short of the delay and then goes 10 ms past it: for a batch of 7, no hearts
        // at 1.67 s and three at 1.69 s.
        clock.advance(c.delay - 0.01);
        EXPECT_EQ(hearts(), 0u) << c.count;
        clock.advance(0.02);
        EXPECT_EQ(hearts(), c.hearts) << c.count;
        // Without this, hearts left from one row would spoil the zero expected early in the next.
        letAnimationsEnd();
    }
    // Batches count towards a streak but never celebrate one.
    EXPECT_FALSE(has("feed_streak_hit"));
}

TEST_F(AppDelegateTest, TheFifthFeedInTenMinutesIsAStreakWithFourHeartsAfterTheGulp) {
    // The feeds fall at 0, 60, 120, 180 and 240 s, all inside ten minutes. Time does not move
    // after the fifth, so the waits below are measured from it.
    for (int feed = 1; feed <= 5; ++feed) {
        deliver(names::kDidFeedTab);
        EXPECT_EQ(has("feed_streak_hit"), feed == 5) << feed;
        if (feed < 5) {
            clock.advance(60);
        }
    }
    // The hearts are due between 0.54 and 0.56 s after the feed.
    clock.advance(0.54);
    EXPECT_EQ(hearts(), 0u);
    clock.advance(0.02);
    EXPECT_EQ(hearts(), 4u);

    letAnimationsEnd();
    analytics.events.clear();
    deliver(names::kDidFeedTab);  // still five in the window, but cooling down
    // Goes well past the moment at which the streak's hearts appeared above.
    clock.advance(1);
    EXPECT_EQ(hearts(), 0u);
    EXPECT_FALSE(has("feed_streak_hit"));
}

TEST_F(AppDelegateTest, ADroppedLinkIsSavedEatenAndItsTabClosed) {
    // Set after launch and still obeyed, as the address is looked up when a link is dropped. Its
    // closing slash is not doubled in the favicon addresses below.
    settings().setValue("faviconServiceHost", "https://icons.test/");
    struct Case {
        const char* url;
        QString hint;
        const char* title;
        const char* domain;
        std::optional<std::string> favicon;
    };
    const Case cases[] = {
        {"https://www.news.www.example.com/a?b=1", QStringLiteral(" \n\t "),
         "www.news.www.example.com", "news.www.example.com",
         "https://icons.test/s2/favicons?domain=www.news.www.example.com&sz=64"},
        {"https://example.org/x", QStringLiteral("  A page  "), "A page", "example.org",
         "https://icons.test/s2/favicons?domain=example.org&sz=64"},
        {"about:blank", QString(), "about:blank", "about:blank", std::nullopt},
    };
    for (const Case& c : cases) {
        // The whole list is compared below, so each row must start with none.
        analytics.events.clear();
        delegate->handleURLDrop(QUrl(QString::fromLatin1(c.url)), c.hint);
        const auto saved = delegate->store()->recentTabs(1);
        ASSERT_TRUE(saved.ok() && saved->size() == 1) << c.url;
        const TabRecord& tab = saved->front();
        EXPECT_EQ(tab.url, c.url);
        EXPECT_EQ(tab.title, c.title);
        EXPECT_EQ(tab.domain, c.domain);
        EXPECT_EQ(tab.faviconURL, c.favicon);
        EXPECT_EQ(tab.sourceBrowser, "drop");
        // The app hears its own notification over the bus, as it hears the bridge's.
        ASSERT_TRUE(eventually([&] { return has("tab_fed"); })) << c.url;
        // tab_dropped is recorded by the drop itself, and tab_fed follows when the notification
        // comes back over the bus.
        EXPECT_EQ(analytics.events, (std::vector<std::string>{"tab_dropped", "tab_fed"}));
        EXPECT_TRUE(eating());
        const auto lines = commands();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["type"], "closeTabIfMatching");
        EXPECT_EQ(lines.back()["url"], c.url);
        letAnimationsEnd();
    }
    // One command for each of the three drops, about:blank included.
    EXPECT_EQ(commands().size(), 3u);
    // The app's own feed notification counts as a bridge report, and three of them still connect
    // only once.
    EXPECT_EQ(bridgeConnections, 1);

    // A service setting that names no web site is sent no host at all.
    settings().setValue("faviconServiceHost", "file:///etc/");
    // The tab is saved as usual; only its favicon address is left out.
    delegate->handleURLDrop(QUrl(QStringLiteral("https://quiet.example/")), QString());
    const auto saved = delegate->store()->recentTabs(1);
    ASSERT_TRUE(saved.ok() && saved->size() == 1);
    EXPECT_EQ(saved->front().url, "https://quiet.example/");
    EXPECT_EQ(saved->front().faviconURL, std::nullopt);
}

TEST_F(AppDelegateTest, ALinkThatCannotBeSavedPostsNothingAndClosesNothing) {
    // The trigger makes each insert of a tab fail inside SQLite while the store stays open, which
    // forces the save to fail without touching the app.
    execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON tab_record "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    // Must be listening before the drop, or a wrongly posted feed would go unheard.
    BusListener listener(bus->address());
    delegate->handleURLDrop(QUrl("https://example.com/"), QString());
    // Removed as soon as the drop has been handled; the notice, the unwritten command and the
    // silent analytics are checked after it.
    execute("DROP TRIGGER refuse;");
    EXPECT_EQ(shown("Grubble notice").size(), 1u);
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(analytics.events.empty());
    // The next thing on the bus is what the test posts itself, not a feed from the app.
    post(names::kTabCount, "1");
    const auto next = listener.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->name, names::kTabCount);
}

TEST_F(AppDelegateTest, ADroppedImageIsCopiedWithAThumbnailOrReportedWhenItCannotBe) {
    const auto pictures = home->path() / "pictures";
    std::filesystem::create_directories(pictures);
    // Three times as wide as it is high, so the 80 by 80 thumbnail expected below shows that the
    // preview is made square whatever the picture's shape.
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(QString::fromStdString((pictures / "wide.png").string())));
    // Has a picture's name but content that cannot be decoded.
    std::ofstream(pictures / "notes.png") << "not a picture at all";

    int imageNotes = 0;
    QObject::connect(&delegate->notifications(), &NotificationCenter::didFeedImage,
                     [&] { ++imageNotes; });
    // A drop may finish after the signal that starts it has returned. imageDropHandled marks the
    // end and tells whether the image was kept.
    bool handled = false, saved = false;
    QObject::connect(delegate.get(), &AppDelegate::imageDropHandled, [&](bool ok) {
        handled = true;
        saved = ok;
    });
    struct Case {
        const char* file;
        bool saved;
        std::optional<QSize> thumbnail;
    };
    const Case cases[] = {
        {"wide.png", true, QSize(80, 80)},
        {"notes.png", true, std::nullopt},  // kept, without a preview
        {"missing.png", false, std::nullopt},
    };
    int savedSoFar = 0;
    for (const Case& c : cases) {
        handled = false;
        analytics.events.clear();
        // Enters where a real drop does, at the window's signal, so the app's own connection to it
        // is tested as well.
        emit delegate->alienWindow()->imageDropped(
            QUrl::fromLocalFile(QString::fromStdString((pictures / c.file).string())));
        ASSERT_TRUE(eventually([&] { return handled; })) << c.file;
        EXPECT_EQ(saved, c.saved) << c.file;
        // Adds 1 for a kept image and 0 otherwise, so the count expected after the three rows runs
        // 1, 2, 2.
        savedSoFar += c.saved;
        EXPECT_EQ(imageNotes, savedSoFar) << c.file;
        // The failed row expects no eating, which holds only because the animations of the row
        // before were allowed to end.
        EXPECT_EQ(eating(), c.saved) << c.file;
        EXPECT_EQ(analytics.events,
                  c.saved ? std::vector<std::string>{"image_fed"} : std::vector<std::string>{});
        if (c.saved) {
            const auto images = delegate->store()->recentImages(1);
            ASSERT_TRUE(images.ok() && images->size() == 1);
            ASSERT_EQ(images->front().thumbnailData.has_value(), c.thumbnail.has_value());
            if (c.thumbnail) {
                const auto& png = *images->front().thumbnailData;
                QImage thumbnail;
                // Names the format, so stored bytes that are not PNG fail to load here.
                ASSERT_TRUE(thumbnail.loadFromData(png.data(), int(png.size()), "PNG"));
                EXPECT_EQ(thumbnail.size(), *c.thumbnail);
                EXPECT_EQ(thumbnail.pixelColor(40, 40), QColor(Qt::red));
            }
        } else {
            // The missing file is the only row that fails, so its notice is the only one.
            EXPECT_EQ(shown("Grubble notice").size(), 1u);
        }
        letAnimationsEnd();
    }
    // Images never count as the bridge connecting.
    EXPECT_EQ(bridgeConnections, 0);
}

TEST_F(AppDelegateTest, ThePillEatsTheRestOfTheWindowWhenTapped) {
    // The only tab id is not a whole number and there are no titles; no pill comes up for such a
    // message.
    deliver(names::kTabClosedFromWindow, R"({"remainingTabIds":[1.5]})");
    EXPECT_EQ(delegate->noticeBoard().activePillPanel(), nullptr);
    deliver(names::kTabClosedFromWindow,
            R"({"windowId":9,"remainingTabIds":[31,32,33],"remainingTitles":["a","b","c"]})");
    QWindow* pill = delegate->noticeBoard().activePillPanel();
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->title(), "Grubble pill");
    // Clicks the middle of the pill. The click is handled within this call, so the pill is already
    // gone on the next line.
    QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(pill->width() / 2, pill->height() / 2));
    EXPECT_EQ(delegate->noticeBoard().activePillPanel(), nullptr);
    const auto lines = commands();
    ASSERT_EQ(lines.size(), 1u);
    // The command carries the remaining tab ids in the order they were reported, without the
    // window id or the titles.
    EXPECT_EQ(lines[0], Json::parse(R"({"type":"closeWindowTabs","tabIds":[31,32,33]})"));
    EXPECT_EQ(analytics.events, std::vector<std::string>{"eat_window_tapped"});
}

TEST_F(AppDelegateTest, ResettingThePositionMovesTheAlienHomeOnceThePosterIsDone) {
    AlienWindow& alien = *delegate->alienWindow();
    // Starts away from home, or the move back could not be seen.
    alien.moveWindowOrigin({300, 400});
    deliver(names::kResetPosition);
    EXPECT_EQ(alien.windowOrigin(), QPointF(300, 400));  // not inside the poster's call
    ASSERT_TRUE(
        eventually([&] { return alien.windowOrigin() == AlienPlacement::defaultOrigin(); }));
    // The new place is saved too, so the next launch would not bring the old one back.
    EXPECT_EQ(AlienPlacement::savedOrigin(defaults), AlienPlacement::defaultOrigin());
}

TEST_F(AppDelegateTest, AReactionIsSaidInABubbleAMomentAfterTheFeed) {
    // A first visit that speaks, with its first line; then a pause (0.75 s at the middle).
    reactionRandom.fractions = {0.0, 0.0};
    delegate->handleURLDrop(QUrl("https://rarely-seen.example/"), QString());
    // Two kinds of time must pass: real time for the feed to come round over the bus, and virtual
    // time for the pause before the bubble. Each try therefore moves the clock by 0.05 s.
    ASSERT_TRUE(eventually([&] {
        clock.advance(0.05);
        return delegate->noticeBoard().activeReactionBubble() != nullptr;
    }));
    EXPECT_TRUE(has("reaction_shown bucket=firstTime"));
}

TEST_F(AppDelegateTest, TheAlienOpensTheArchiveWhichFollowsTheBridgesFeeds) {
    ArchivePanelController& archive = *delegate->archivePanelController();
    emit delegate->alienWindow()->clicked();
    ASSERT_TRUE(archive.isVisible());
    // Made after the panel has opened, so the loading done on opening is not counted.
    QSignalSpy loads(&archive.viewModel(), &ArchiveViewModel::sectionsChanged);

    // Only the bridge's names are taken from the bus: these two are the app's own.
    AlienWindow& alien = *delegate->alienWindow();
    alien.moveWindowOrigin({300, 400});
    post(names::kDidFeedImage);
    post(names::kResetPosition);
    // Written behind the app's back, as the bridge does, so the archive can learn of the row only
    // from the notification that follows.
    execute(
        "INSERT INTO tab_record (url, title, domain, savedAt, sourceBrowser, wasBatchSaved) "
        "VALUES ('https://a.example/', 'Fresh', 'a.example', '2026-03-05 10:00:00.000', "
        "'chrome', 0)");
    post(names::kDidFeedTab);
    // The feed was posted last, so once its row shows, the two names posted before it have already
    // gone by.
    ASSERT_TRUE(eventually([&] { return archive.panelModel()->rowCount() == 1; }));
    // Lets a further load or a postponed move run now, before the checks that there was neither.
    QCoreApplication::processEvents();
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(alien.windowOrigin(), QPointF(300, 400));

    // A second click on the alien closes the panel again.
    emit delegate->alienWindow()->clicked();
    EXPECT_FALSE(archive.isVisible());
}

TEST_F(AppDelegateTest, TheWalkThroughShowsAMomentAfterLaunchUntilItIsDone) {
    delegate.reset();
    // SetUp marked the walk-through as done, so the mark is taken away to make this a first
    // launch.
    settings().remove(QStringLiteral("onboardingComplete"));
    launch();
    OnboardingWindowController* onboarding = delegate->onboardingWindowController();
    ASSERT_NE(onboarding, nullptr);
    // Stops 10 ms before the walk-through is due; the next step passes that moment by 10 ms.
    clock.advance(AppDelegate::kOnboardingDelay - 0.01);
    EXPECT_TRUE(shown("Welcome to Grubble").empty());
    clock.advance(0.02);
    EXPECT_EQ(shown("Welcome to Grubble").size(), 1u);
    // No tray on this platform: its last step says where the menu is.
    EXPECT_TRUE(onboarding->model().successDescription().contains(QStringLiteral("right-click")));

    // A tab the bridge reports moves the feed step on.
    onboarding->model().advance();
    // Two steps on from the start comes the one that waits for a fed tab.
    onboarding->model().advance();
    post(names::kDidFeedTab);
    ASSERT_TRUE(eventually([&] { return onboarding->model().fedTab(); }));
    clock.advance(OnboardingModel::kFedAdvanceDelay);
    EXPECT_EQ(onboarding->model().step(), OnboardingModel::Success);
    // Taken before finishing, as the window is released by that. A QPointer turns null when its
    // object is destroyed, which is what is checked below.
    QPointer<QQuickView> view = onboarding->window().view();
    onboarding->model().finish();
    EXPECT_TRUE(shown("Welcome to Grubble").empty());
    // Released, with its QML engine, as the event loop would do it next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());

    // Finishing has stored the mark, so this launch makes no walk-through controller at all.
    delegate.reset();
    launch();
    EXPECT_EQ(delegate->onboardingWindowController(), nullptr);
    clock.advance(1);
    EXPECT_TRUE(shown("Welcome to Grubble").empty());
}

namespace {

// Separators become "---", so one comparison covers the items, their order and their grouping.
QStringList titles(const QMenu& menu) {
    QStringList list;
    for (const QAction* action : menu.actions()) {
        list << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return list;
}

// Gives null when no item has the title. The action belongs to the menu and goes with it, so look
// it up again after the menu is rebuilt.
QAction* item(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

TEST_F(AppDelegateTest, TheTrayMenuLosesItsInstallItemAtTheBridgesFirstReportOnly) {
    StatusMenu& tray = *delegate->statusMenu();
    // The icon object and its menu exist even where the platform has no tray to show them in.
    ASSERT_NE(tray.trayIcon(), nullptr);
    EXPECT_EQ(tray.trayIcon()->contextMenu(), tray.menu());
    EXPECT_FALSE(tray.trayIcon()->icon().isNull());
    EXPECT_EQ(titles(*tray.menu()), QStringList({"Open Archive", "Bring Grubble Back", "---",
                                                 "Install Chrome Extension ↗", "What's New ↗",
                                                 "Settings…", "---", "Quit Grubble"}));
    EXPECT_EQ(item(*tray.menu(), QStringLiteral("Settings…"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(item(*tray.menu(), QStringLiteral("Quit Grubble"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Watches the menu object itself: the first report replaces the whole menu rather than
    // removing one item, which turns this null.
    QPointer<QMenu> first = tray.menu();
    deliver(names::kTabCount, QStringLiteral("3"));
    EXPECT_TRUE(first.isNull()) << "rebuilt whole";
    QPointer<QMenu> second = tray.menu();
    EXPECT_EQ(titles(*second), QStringList({"Open Archive", "Bring Grubble Back", "---",
                                            "What's New ↗", "Settings…", "---", "Quit Grubble"}));
    deliver(names::kDidFeedTab);
    // A rebuilt menu would fail this even at the same address, since the QPointer would have
    // turned null with the old one.
    EXPECT_EQ(tray.menu(), second.data()) << "later reports leave it be";
}

TEST_F(AppDelegateTest, TheTrayMenusItemsDoWhatTheySay) {
    settings().setValue(QStringLiteral("productSite"), QStringLiteral("https://site.example/"));
    StatusMenu& tray = *delegate->statusMenu();
    // Finds the item anew each time and triggers it without opening the menu. A missing title ends
    // only this helper, with the failure recorded.
    const auto choose = [&](const char* title) {
        QAction* action = item(*tray.menu(), QString::fromUtf8(title));
        ASSERT_NE(action, nullptr) << title;
        action->trigger();
    };
    choose("Open Archive");
    EXPECT_TRUE(delegate->archivePanelController()->isVisible());
    // The same item opens and closes the archive.
    choose("Open Archive");
    EXPECT_FALSE(delegate->archivePanelController()->isVisible());

    choose("What's New ↗");
    choose("Install Chrome Extension ↗");
    EXPECT_EQ(opener.opened, (std::vector<QUrl>{QUrl("https://site.example/whats-new/"),
                                                QUrl("https://site.example/install/")}));
    EXPECT_TRUE(has("whats_new_opened"));
    EXPECT_TRUE(has("install_extension_opened"));
    // A setting that names no web site is not opened.
    settings().setValue(QStringLiteral("productSite"), QStringLiteral("file:///etc"));
    choose("What's New ↗");
    // A file address is not used as the base; the built-in site takes its place.
    EXPECT_EQ(opener.opened.back(), QUrl("https://grubble.app/whats-new/"));

    choose("Settings…");
    EXPECT_TRUE(delegate->settingsWindowController()->window().isVisible());

    delegate->alienWindow()->moveWindowOrigin({300, 400});
    choose("Bring Grubble Back");
    // From the menu the alien flies home, whereas the reset in the settings window moves it
    // without a flight.
    EXPECT_TRUE(scene().isFlyingHome());

    // Quitting for real would end this test's own event loop.
    QObject::disconnect(&tray, &StatusMenu::quitRequested, qApp, nullptr);
    // Only the connection to the application was cut, so this spy still hears the signal.
    QSignalSpy quit(&tray, &StatusMenu::quitRequested);
    choose("Quit Grubble");
    EXPECT_EQ(quit.count(), 1);
}

TEST_F(AppDelegateTest, TheAliensMenuOpensSettingsWhoseResetMovesItHomeAtOnce) {
    AlienWindow& alien = *delegate->alienWindow();
    alien.moveWindowOrigin({300, 400});
    // Stands for choosing the settings item in the alien's own menu.
    emit alien.settingsRequested();
    SettingsWindowController& settingsWindow = *delegate->settingsWindowController();
    ASSERT_TRUE(settingsWindow.window().isVisible());
    EXPECT_TRUE(has("settings_opened"));
    settingsWindow.model()->resetPosition();
    ASSERT_TRUE(
        eventually([&] { return alien.windowOrigin() == AlienPlacement::defaultOrigin(); }));
    // The alien is home already and no flight is under way, so it was moved there directly.
    EXPECT_FALSE(scene().isFlyingHome());
    EXPECT_EQ(AlienPlacement::savedOrigin(defaults), AlienPlacement::defaultOrigin());
}

TEST_F(AppDelegateTest, WithoutATrayTheAliensMenuLeadsToTheWebPagesToo) {
    // The case depends on the offscreen platform having no tray; with one, the expected entries
    // might not be added.
    ASSERT_FALSE(delegate->statusMenu()->isTrayAvailable());
    QMenu menu;
    // The app adds its entries while handling this signal. The menu starts empty, so the titles
    // show just what the app added.
    emit delegate->alienWindow()->contextMenuOpening(&menu);
    EXPECT_EQ(titles(menu), QStringList({"Install Chrome Extension ↗", "What's New ↗"}));
}

// Prepares the surroundings in a fixed order: folder, environment, bus, then the application,
// which reads the environment as it starts. The locals are destroyed in reverse, so the
// application goes before the bus and the folder goes last.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the test names needs neither a bus nor a display, so it ends before either is set
    // up.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    TempDir temp;
    home = &temp;
    setenv("XDG_DATA_HOME", (temp.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp.path() / "config").c_str(), 1);
    // The app registers its bridge with the browsers under HOME: never the real one.
    setenv("HOME", temp.path().c_str(), 1);
    // Has to be set before QApplication is built, because that is when Qt picks its platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No desktop to watch: the full-screen watcher sees none.
    unsetenv("DISPLAY");
    // A bus of this test's own: the app and the "bridge" meet there and nowhere else.
    PrivateBus privateBus(temp.path());
    bus = &privateBus;
    // Set before anything connects, so that a session bus connection opened later in this process
    // goes to the private bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", privateBus.address().c_str(), 1);
    QApplication app(argc, argv);
    // Fixes the language and number formats, since the cases compare English text whatever the
    // machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installTranslations(app);
    return RUN_ALL_TESTS();
}
