#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>

#include "notices/NoticeBoard.h"
#include "platform/UserDefaults.h"

namespace grubble {

class AlienWindow;
class DatabaseManager;
class Analytics;
class Desktop;
class ArchiveUpkeep;
class ArchivePanelController;
class FileChooser;
class GlobalClickMonitor;
class LoginItem;
class OnboardingWindowController;
class SettingsWindowController;
class StatusMenu;
class UrlOpener;
class Clock;
class DistributedNotifications;
class FeedStreakTracker;
class FullScreenWatcher;
class NotificationCenter;
class RandomSource;
class ReactionEngine;
class WindowList;

// The app's controller: runs the launch sequence, owns what it creates for the whole life of
// the process, and answers every feed: the bridge's notifications and what is dropped on the
// alien.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What the app talks through; any left empty the delegate makes for itself (the session
    // bus, its own analytics, the desktop's own). Tests pass their own.
    struct Parts {
        DistributedNotifications* distributed = nullptr;
        Analytics* analytics = nullptr;
        // Where the settings are kept: the user's own file unless given.
        UserDefaults defaults;
        // The desktop the floating windows live on, and its other windows (for the
        // full-screen watcher): the X11 session's unless given.
        Desktop* desktop = nullptr;
        WindowList* windowList = nullptr;
        // The reaction engine's own draws (it runs on a worker thread).
        RandomSource* reactionRandom = nullptr;
        // Where the app's own executable lies (for the bridge next to it).
        std::filesystem::path appDir;
        // The archive's folder: the user's data directory unless given.
        std::filesystem::path dataDir;
        // How the archive reopens tabs and hears clicks outside the app.
        UrlOpener* urlOpener = nullptr;
        GlobalClickMonitor* clickMonitor = nullptr;
        // Where the archive's imports and exports are chosen; the desktop's file dialog unless
        // given.
        FileChooser* fileChooser = nullptr;
        // Start at login; the desktop's autostart folder unless given.
        LoginItem* loginItem = nullptr;
        // Seconds the process spent starting before the delegate was made (connecting to the
        // display, mostly): the first-run window's wait counts from the process's start.
        double startupSeconds = 0;
    };

    // How long after the process started the first-run walk-through shows (at once when
    // starting took longer).
    static constexpr double kOnboardingDelay = 0.3;

    AppDelegate(Clock& clock, RandomSource& random, QObject* parent = nullptr);
    AppDelegate(Clock& clock, RandomSource& random, Parts parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence. False when the app cannot start (the store did not open); the user
    // has then been told which step failed.
    bool applicationDidFinishLaunching();

    AlienWindow* alienWindow() const { return alienWindow_.get(); }
    ArchivePanelController* archivePanelController() const { return archivePanelController_.get(); }
    // The archive the app opened at launch; null before, or when it could not be opened.
    DatabaseManager* store() const { return store_.get(); }
    // The trash's purge and the daily backup.
    ArchiveUpkeep* upkeep() const { return upkeep_.get(); }
    FullScreenWatcher* fullScreenWatcher() const { return fullScreenWatcher_.get(); }
    StatusMenu* statusMenu() const { return statusMenu_.get(); }
    SettingsWindowController* settingsWindowController() const { return settings_.get(); }
    // Made at launch only while the walk-through was never finished.
    OnboardingWindowController* onboardingWindowController() const { return onboarding_.get(); }
    NotificationCenter& notifications() const { return *notifications_; }
    NoticeBoard& noticeBoard() const { return *noticeBoard_; }
    Analytics& analytics() const { return *analytics_; }

    // Tells the user the app cannot start (a dialog; tests replace it).
    std::function<void(const QString& title, const QString& message)> showFatalError;

    // Launch pieces.
    void installNativeMessagingManifest();
    std::string helperBinaryPath() const;
    void resetAlienPosition();
    void setupStatusItem();
    void refreshStatusMenu();

    // The desktop or a second launch asked for the app: the archive opens at the alien, which
    // first comes home when it is off every screen.
    void activateFromDesktop();

    // The tray menu's own items.
    void statusOpenArchive();
    void statusBringBack();
    void statusOpenSettings();

    // The bridge's notifications.
    void didFeedTab();
    void didFeedBatch(const QString& object);
    void didSaveFail();
    void didReceiveTabCount(const QString& object);
    void didRefuseFeedWhileSleeping();
    void didReceiveTabClosedFromWindow(const QString& object);
    void markBridgeConnected();

    // Drops on the alien.
    void handleURLDrop(const QUrl& url, const QString& hintTitle);
    void handleImageDrop(const QUrl& fileUrl);

    // Notices, forwarded to the notice board.
    void showFloatingToast(const QString& message, ToastKind kind);
    void showReactionBubble(const QString& line);
    void showEatWindowPill(int count, const QList<qint64>& tabIds, const QStringList& titles);

    // Commands for the browser, through the bridges.
    void requestChromeTabClose(const QString& url);
    void requestCloseWindowTabs(const QList<qint64>& tabIds);

    // Asks the reaction engine, off the main thread, whether the alien says something.
    void maybeShowReaction();

signals:
    // The bridge reported for the first time ever.
    void bridgeConnected();
    // A dropped image was saved, or could not be (then a notice is up); for whoever waits.
    void imageDropHandled(bool saved);

private:
    void hookUpAlienWindow();
    void hookUpFullScreenWatcher();
    void scheduleOnboarding();
    void observeNotifications();
    std::filesystem::path outboundFile() const;
    // Runs `task` on the clock after `seconds`, only while this delegate lives.
    void later(double seconds, std::function<void()> task);
    void finishImageDrop(bool saved);

    Clock& clock_;
    RandomSource& random_;
    Parts parts_;
    // On the clock, when the delegate was made.
    double createdAt_ = 0;
    // The archive, opened at launch; declared before everything that uses it, so it goes last.
    std::unique_ptr<DatabaseManager> store_;
    std::unique_ptr<NotificationCenter> notifications_;
    std::unique_ptr<DistributedNotifications> ownDistributed_;
    DistributedNotifications* distributed_ = nullptr;
    std::unique_ptr<Desktop> ownDesktop_;
    std::unique_ptr<Analytics> ownAnalytics_;
    Analytics* analytics_ = nullptr;
    std::unique_ptr<RandomSource> ownReactionRandom_;
    std::unique_ptr<NoticeBoard> noticeBoard_;
    std::unique_ptr<FeedStreakTracker> streakTracker_;
    std::unique_ptr<ReactionEngine> reactionEngine_;
    std::unique_ptr<UrlOpener> ownUrlOpener_;
    std::unique_ptr<GlobalClickMonitor> ownClickMonitor_;
    std::unique_ptr<FileChooser> ownFileChooser_;
    std::unique_ptr<LoginItem> ownLoginItem_;
    std::unique_ptr<StatusMenu> statusMenu_;
    std::unique_ptr<SettingsWindowController> settings_;
    std::unique_ptr<OnboardingWindowController> onboarding_;
    std::unique_ptr<ArchivePanelController> archivePanelController_;
    std::unique_ptr<ArchiveUpkeep> upkeep_;
    std::unique_ptr<AlienWindow> alienWindow_;
    std::unique_ptr<WindowList> ownWindowList_;
    std::unique_ptr<FullScreenWatcher> fullScreenWatcher_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Declared last: destroyed first, after waiting for what still runs there.
    QThreadPool workers_;
};

}  // namespace grubble
