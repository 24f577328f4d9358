#include "controller/AppDelegate.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QThreadPool>
#include <algorithm>

#include "alien/AlienWindow.h"
#include "alien/FullScreenWatcher.h"
#include "analytics/UsageAnalytics.h"
#include "archive/ArchivePanelController.h"
#include "archive/ArchiveViewModel.h"
#include "controller/ArchiveUpkeep.h"
#include "controller/FeedPayloads.h"
#include "controller/NativeMessagingManifest.h"
#include "controller/OutboundCommands.h"
#include "controller/SleepFlag.h"
#include "controller/StatusMenu.h"
#include "controller/Thumbnail.h"
#include "panels/OnboardingWindowController.h"
#include "panels/SettingsWindowController.h"
#include "platform/DBusNotifications.h"
#include "platform/DesktopFileChooser.h"
#include "platform/DesktopUrlOpener.h"
#include "platform/NotificationCenter.h"
#include "platform/RandomSource.h"
#include "platform/UserDefaults.h"
#include "platform/X11Desktop.h"
#include "platform/X11WindowList.h"
#include "platform/XInputClickMonitor.h"
#include "platform/XdgAutostart.h"
#include "reactions/FeedStreakTracker.h"
#include "reactions/ReactionEngine.h"
#include "shared/DataDirectory.h"
#include "shared/DomainRule.h"
#include "shared/NotificationNames.h"
#include "store/Backups.h"
#include "store/DatabaseManager.h"

namespace grubble {

namespace {

namespace names = notifications;

// What a batch of `count` tabs is reported as.
QString countBucket(int64_t count) {
    if (count >= 1 && count <= 5) {
        return QStringLiteral("1-5");
    }
    if (count >= 6 && count <= 15) {
        return QStringLiteral("6-15");
    }
    if (count >= 16 && count <= 50) {
        return QStringLiteral("16-50");
    }
    return QStringLiteral("51+");
}

// Hearts after a batch: more for bigger batches, and later, once the gulping is done.
int batchHearts(int64_t count) {
    if (count <= 7) {
        return 3;
    }
    return count > 13 ? 6 : int(count / 2);
}
double batchHeartsDelay(int64_t count) {
    return count <= 1 ? 0.28 : 0.28 * double(std::min<int64_t>(count, 6));
}

}  // namespace

AppDelegate::AppDelegate(Clock& clock, RandomSource& random, QObject* parent)
    : AppDelegate(clock, random, Parts{}, parent) {}

AppDelegate::AppDelegate(Clock& clock, RandomSource& random, Parts parts, QObject* parent)
    : QObject(parent),
      showFatalError([](const QString& title, const QString& message) {
          QMessageBox::critical(nullptr, title, message);
      }),
      clock_(clock),
      random_(random),
      parts_(std::move(parts)),
      createdAt_(clock.now()),
      notifications_(std::make_unique<NotificationCenter>()),
      streakTracker_(std::make_unique<FeedStreakTracker>()) {
    if (parts_.appDir.empty()) {
        parts_.appDir = QCoreApplication::applicationDirPath().toStdString();
    }
    if (parts_.dataDir.empty()) {
        parts_.dataDir = dataDirectory();
    }
    if (!parts_.desktop) {
        ownDesktop_ = std::make_unique<X11Desktop>();
        parts_.desktop = ownDesktop_.get();
    }
    noticeBoard_ = std::make_unique<NoticeBoard>(clock_, *parts_.desktop);
    // Image saves and reaction evaluations run here; the pool is waited for before the
    // delegate goes, so their results always find it.
    workers_.setMaxThreadCount(1);
    connect(noticeBoard_.get(), &NoticeBoard::eatWindowTapped, this,
            [this](const QList<qint64>& tabIds) {
                requestCloseWindowTabs(tabIds);
                analytics_->track(QStringLiteral("eat_window_tapped"));
            });
}

AppDelegate::~AppDelegate() {
    *alive_ = false;
    workers_.waitForDone();
    // The watcher first: it holds the window list and its signal reaches the window.
    fullScreenWatcher_.reset();
    ownWindowList_.reset();
    noticeBoard_.reset();
    onboarding_.reset();
    settings_.reset();
    statusMenu_.reset();
    upkeep_.reset();
    archivePanelController_.reset();
    alienWindow_.reset();
}

bool AppDelegate::applicationDidFinishLaunching() {
    // No taskbar entry and no main window: the alien window is a tool window (see AlienWindow).
    if (parts_.analytics) {
        analytics_ = parts_.analytics;
    } else {
        ownAnalytics_ = std::make_unique<UsageAnalytics>(clock_, parts_.defaults);
        analytics_ = ownAnalytics_.get();
    }
    if (!parts_.urlOpener) {
        ownUrlOpener_ = std::make_unique<DesktopUrlOpener>();
        parts_.urlOpener = ownUrlOpener_.get();
    }

    // The tray icon: with the alien, the app's one permanent way in.
    setupStatusItem();

    // The store must be open and migrated before any feed can arrive.
    StoreResult<std::unique_ptr<DatabaseManager>> opened =
        DatabaseManager::open(parts_.dataDir, clock_.wallNow());
    if (!opened) {
        // The only dialog the app ever shows: it cannot start at all.
        if (showFatalError) {
            showFatalError(tr("Grubble cannot start"), QString::fromStdString(opened.error()));
        }
        return false;
    }
    store_ = std::move(opened).value();
    if (!parts_.reactionRandom) {
        ownReactionRandom_ = std::make_unique<StdRandomSource>();
        parts_.reactionRandom = ownReactionRandom_.get();
    }
    reactionEngine_ = std::make_unique<ReactionEngine>(*store_, *parts_.reactionRandom);

    installNativeMessagingManifest();

    // The alien always starts awake, and the bridge stops refusing feeds.
    SleepFlag::write(store_->appSupportDir(), false);
    // Commands meant for an earlier run's browser tabs must not reach today's.
    OutboundCommands::empty(outboundFile());

    analytics_->track(QStringLiteral("app_launched"));

    // The desktop's own ways of hearing clicks outside the app and of choosing files, unless
    // the launch brought others.
    if (!parts_.clickMonitor) {
        ownClickMonitor_ = std::make_unique<XInputClickMonitor>();
        parts_.clickMonitor = ownClickMonitor_.get();
    }
    if (!parts_.fileChooser) {
        ownFileChooser_ = std::make_unique<DesktopFileChooser>();
        parts_.fileChooser = ownFileChooser_.get();
    }
    // The archive's model lives from here on; its window only once it is first opened.
    archivePanelController_ =
        std::make_unique<ArchivePanelController>(ArchivePanelController::Parts{
            *store_, *analytics_, clock_, notifications_.get(), *parts_.urlOpener,
            *parts_.clickMonitor, *parts_.fileChooser});

    // What lay in the trash too long goes, and a backup is made when the last is a day old:
    // now and then daily, off the main thread.
    upkeep_ = std::make_unique<ArchiveUpkeep>(*store_, clock_);
    connect(upkeep_.get(), &ArchiveUpkeep::trashPurged, &archivePanelController_->viewModel(),
            &ArchiveViewModel::reload);
    upkeep_->start();
    // Whatever the bridge stored while the app was not running becomes searchable.
    archivePanelController_->viewModel().catchUpIndex();

    // The settings window is made only when first opened.
    if (!parts_.loginItem) {
        ownLoginItem_ = std::make_unique<XdgAutostart>(
            XdgAutostart::defaultDirectory(),
            // The executable the user starts (it hands over to a running app), not the desktop
            // program it became.
            QCoreApplication::applicationDirPath() + QStringLiteral("/Grubble"));
        parts_.loginItem = ownLoginItem_.get();
    }
    settings_ = std::make_unique<SettingsWindowController>(SettingsWindowController::Parts{
        *parts_.loginItem, *analytics_, *notifications_, parts_.urlOpener,
        Backups::folder(store_->appSupportDir())});

    alienWindow_ = std::make_unique<AlienWindow>(clock_, random_, *parts_.desktop, parts_.defaults);
    hookUpAlienWindow();
    noticeBoard_->setAnchor(alienWindow_.get());
    alienWindow_->show();
    alienWindow_->raise();
    alienWindow_->requestActivate();

    hookUpFullScreenWatcher();
    scheduleOnboarding();
    observeNotifications();
    return true;
}

void AppDelegate::scheduleOnboarding() {
    if (OnboardingWindowController::isComplete(parts_.defaults)) {
        return;
    }
    onboarding_ = std::make_unique<OnboardingWindowController>(OnboardingWindowController::Parts{
        *analytics_, clock_, parts_.defaults, notifications_.get(),
        statusMenu_ && statusMenu_->isTrayAvailable()});
    // Loaded once the alien is on screen (so it never holds the alien up), and shown a moment
    // after the process started: the wait hides the load.
    connect(alienWindow_.get(), &AlienWindow::frameShown, onboarding_.get(),
            &OnboardingWindowController::prepare, Qt::SingleShotConnection);
    const double started = parts_.startupSeconds + (clock_.now() - createdAt_);
    later(std::max(0.0, kOnboardingDelay - started), [this] {
        if (onboarding_) {
            onboarding_->show();
        }
    });
}

void AppDelegate::hookUpAlienWindow() {
    AlienWindow* window = alienWindow_.get();
    // While the marker is there the bridge refuses feeds, so they wait for an alien awake.
    connect(&window->scene(), &AlienScene::fellAsleep, this,
            [this] { SleepFlag::write(store_->appSupportDir(), true); });
    connect(&window->scene(), &AlienScene::wokeUp, this,
            [this] { SleepFlag::write(store_->appSupportDir(), false); });
    connect(window, &AlienWindow::clicked, this, [this] {
        if (archivePanelController_ && alienWindow_) {
            archivePanelController_->toggle(alienWindow_.get());
        }
    });
    connect(window, &AlienWindow::settingsRequested, this, &AppDelegate::statusOpenSettings);
    // Without a tray, the alien's menu also leads to the web pages the tray would.
    connect(window, &AlienWindow::contextMenuOpening, this, [this](QMenu* menu) {
        if (statusMenu_ && !statusMenu_->isTrayAvailable()) {
            statusMenu_->addPageItems(*menu);
        }
    });
    connect(window, &AlienWindow::urlDropped, this, &AppDelegate::handleURLDrop);
    connect(window, &AlienWindow::imageDropped, this, &AppDelegate::handleImageDrop);
    connect(window, &AlienWindow::refusedWhileSleeping, this,
            [this] { showFloatingToast(tr("Sleeping — shake to wake"), ToastKind::hint); });
}

void AppDelegate::hookUpFullScreenWatcher() {
    if (!parts_.windowList) {
        ownWindowList_ = std::make_unique<X11WindowList>();
        parts_.windowList = ownWindowList_.get();
    }
    fullScreenWatcher_ = std::make_unique<FullScreenWatcher>(clock_, *parts_.windowList);
    fullScreenWatcher_->alienScreen = [this]() -> std::optional<QRect> {
        QScreen* screen = alienWindow_ ? alienWindow_->screen() : nullptr;
        return FullScreenWatcher::frameOf(screen ? screen : QGuiApplication::primaryScreen());
    };
    connect(fullScreenWatcher_.get(), &FullScreenWatcher::fullScreenStateChanged, this,
            [this](bool fullScreen) {
                analytics_->track(fullScreen ? QStringLiteral("alien_hid_for_fullscreen")
                                             : QStringLiteral("alien_returned_from_fullscreen"));
                later(0, [this, fullScreen] {
                    if (alienWindow_) {
                        alienWindow_->setHiddenForFullScreen(fullScreen);
                    }
                });
            });
    fullScreenWatcher_->evaluateNow();
}

void AppDelegate::observeNotifications() {
    if (parts_.distributed) {
        distributed_ = parts_.distributed;
    } else {
        ownDistributed_ = std::make_unique<DBusNotifications>();
        distributed_ = ownDistributed_.get();
    }
    // What the bridge posts on the bus becomes one of the app's own notifications; names
    // that only the app itself posts are not taken from the bus.
    connect(distributed_, &DistributedNotifications::posted, notifications_.get(),
            &NotificationCenter::deliverFromBus);

    NotificationCenter* centre = notifications_.get();
    connect(centre, &NotificationCenter::didFeedTab, this, &AppDelegate::didFeedTab);
    connect(centre, &NotificationCenter::saveFailed, this, &AppDelegate::didSaveFail);
    connect(centre, &NotificationCenter::didFeedBatch, this, &AppDelegate::didFeedBatch);
    // Posted from inside a panel's own handler: moved once that handler has returned.
    connect(centre, &NotificationCenter::resetPosition, this, &AppDelegate::resetAlienPosition,
            Qt::QueuedConnection);
    connect(centre, &NotificationCenter::tabCount, this, &AppDelegate::didReceiveTabCount);
    connect(centre, &NotificationCenter::refusedFeedWhileSleeping, this,
            &AppDelegate::didRefuseFeedWhileSleeping);
    connect(centre, &NotificationCenter::tabClosedFromWindow, this,
            &AppDelegate::didReceiveTabClosedFromWindow);
}

std::filesystem::path AppDelegate::outboundFile() const {
    return store_->appSupportDir() / kOutboundFileName;
}

void AppDelegate::later(double seconds, std::function<void()> task) {
    clock_.schedule(seconds, [alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
        if (!alive.expired()) {
            task();
        }
    });
}

// --- Launch pieces

std::string AppDelegate::helperBinaryPath() const {
    return grubble::helperBinaryPath(store_->appSupportDir(), parts_.appDir);
}

void AppDelegate::installNativeMessagingManifest() {
    NativeMessagingManifest::install(helperBinaryPath(), NativeMessagingManifest::userPlaces());
}

void AppDelegate::resetAlienPosition() {
    if (alienWindow_) {
        alienWindow_->resetPosition();
    }
}

// --- The tray menu

void AppDelegate::setupStatusItem() {
    statusMenu_ = std::make_unique<StatusMenu>(
        StatusMenu::Parts{*analytics_, *parts_.urlOpener, parts_.defaults});
    connect(statusMenu_.get(), &StatusMenu::openArchiveRequested, this,
            &AppDelegate::statusOpenArchive);
    connect(statusMenu_.get(), &StatusMenu::bringBackRequested, this,
            &AppDelegate::statusBringBack);
    connect(statusMenu_.get(), &StatusMenu::settingsRequested, this,
            &AppDelegate::statusOpenSettings);
    connect(statusMenu_.get(), &StatusMenu::quitRequested, qApp, &QCoreApplication::quit,
            Qt::QueuedConnection);
    // The install item goes for good once the bridge has reported.
    connect(this, &AppDelegate::bridgeConnected, this, &AppDelegate::refreshStatusMenu);
    statusMenu_->setUp();
}

void AppDelegate::refreshStatusMenu() {
    if (statusMenu_) {
        statusMenu_->refresh();
    }
}

void AppDelegate::statusOpenArchive() {
    if (!alienWindow_ || !archivePanelController_) {
        return;
    }
    alienWindow_->raise();
    alienWindow_->requestActivate();
    archivePanelController_->toggle(alienWindow_.get());
}

void AppDelegate::activateFromDesktop() {
    if (!alienWindow_ || !archivePanelController_) {
        return;
    }
    const QRect frame = alienWindow_->geometry();
    const QList<QScreen*> screens = QGuiApplication::screens();
    const bool seen = std::any_of(screens.begin(), screens.end(), [&frame](QScreen* screen) {
        return screen->geometry().intersects(frame);
    });
    if (!seen) {
        alienWindow_->resetPosition();
    }
    alienWindow_->raise();
    alienWindow_->requestActivate();
    if (!archivePanelController_->isVisible()) {
        archivePanelController_->toggle(alienWindow_.get());
    }
}

void AppDelegate::statusBringBack() {
    if (alienWindow_) {
        alienWindow_->flyHome();
    }
}

void AppDelegate::statusOpenSettings() {
    if (settings_) {
        settings_->show();
    }
}

// --- The bridge's notifications

void AppDelegate::markBridgeConnected() {
    QSettings stored = parts_.defaults.open();
    if (readFlag(stored, settings::kBridgeEverConnected)) {
        return;
    }
    writeFlag(stored, settings::kBridgeEverConnected, true);
    emit bridgeConnected();
}

void AppDelegate::didFeedTab() {
    markBridgeConnected();
    analytics_->track(QStringLiteral("tab_fed"));
    if (alienWindow_) {
        alienWindow_->scene().triggerEat();
    }
    if (streakTracker_->recordFeed(clock_.now())) {
        analytics_->track(QStringLiteral("feed_streak_hit"));
        later(0.55, [this] {
            if (alienWindow_) {
                alienWindow_->scene().spawnHappyHearts(4);
            }
        });
    }
    maybeShowReaction();
}

void AppDelegate::didFeedBatch(const QString& object) {
    const int64_t count = parseWholeNumber(object).value_or(1);
    markBridgeConnected();
    analytics_->track(QStringLiteral("tab_batch_fed"),
                      {{QStringLiteral("count_bucket"), countBucket(count)}});
    if (alienWindow_) {
        alienWindow_->scene().triggerBatchEat(
            int(std::clamp<int64_t>(count, INT32_MIN, INT32_MAX)));
    }
    const int hearts = batchHearts(count);
    later(batchHeartsDelay(count), [this, hearts] {
        if (alienWindow_) {
            alienWindow_->scene().spawnHappyHearts(hearts);
        }
    });
    // A batch is one more feed towards a streak, but never celebrates one itself.
    streakTracker_->recordFeed(clock_.now());
}

void AppDelegate::didSaveFail() {
    showFloatingToast(tr("Couldn't save this tab\nYour tab was not closed"), ToastKind::error);
}

void AppDelegate::didReceiveTabCount(const QString& object) {
    const int64_t count = parseWholeNumber(object).value_or(0);
    markBridgeConnected();
    if (alienWindow_) {
        alienWindow_->scene().setHungryTilt(count > 7);
    }
}

void AppDelegate::didRefuseFeedWhileSleeping() {
    showFloatingToast(tr("Sleeping — shake to wake"), ToastKind::hint);
}

void AppDelegate::didReceiveTabClosedFromWindow(const QString& object) {
    const std::optional<TabsLeftInWindow> left = parseTabsLeftInWindow(object);
    if (!left) {
        return;
    }
    showEatWindowPill(int(left->tabIds.size()), left->tabIds, left->titles);
}

// --- Drops

void AppDelegate::handleURLDrop(const QUrl& url, const QString& hintTitle) {
    const QString absolute = url.toString(QUrl::FullyEncoded);
    const QString host = url.host();
    const QString baseName = host.isEmpty() ? absolute : host;
    const QString trimmed = hintTitle.trimmed();
    const QString title = trimmed.isEmpty() ? baseName : trimmed;
    // A link with no host is filed under its whole address.
    const QString domain =
        host.isEmpty() ? absolute : QString::fromStdString(siteDomain(host.toStdString()));
    std::optional<std::string> faviconURL;
    // A service setting that is no web site gets no icon asked for, rather than the link's
    // host sent somewhere the user did not choose.
    const std::optional<QString> service =
        readWebAddress(parts_.defaults.open(), settings::kFaviconServiceHost);
    if (!host.isEmpty() && service) {
        faviconURL =
            (*service + QStringLiteral("/s2/favicons?domain=") + host + QStringLiteral("&sz=64"))
                .toStdString();
    }

    const StoreResult<TabRecord> saved =
        store_->saveDroppedLink(absolute.toStdString(), title.toStdString(), domain.toStdString(),
                                faviconURL, clock_.wallMoment());
    if (!saved) {
        showFloatingToast(tr("Couldn't save this link\nDrop it in again to retry"),
                          ToastKind::error);
        return;
    }
    analytics_->track(QStringLiteral("tab_dropped"));
    // The same road as a tab fed from the browser: the eating, the streak, the archive.
    if (distributed_) {
        distributed_->post(QString::fromLatin1(names::kDidFeedTab));
    }
    requestChromeTabClose(absolute);
}

void AppDelegate::handleImageDrop(const QUrl& fileUrl) {
    // In the file system's own encoding: a name that is not UTF-8 must still be found.
    const std::filesystem::path file = QFile::encodeName(fileUrl.toLocalFile()).toStdString();
    const double scale = alienWindow_ ? alienWindow_->devicePixelRatio() : 1.0;
    // Copying a large picture and decoding it for the thumbnail take a while: not on the main
    // thread. The outcome is acted on back there; the drop is dated here, on the app's clock.
    workers_.start([this, file, scale, droppedAt = clock_.wallMoment()] {
        const StoreResult<ImageRecord> saved = store_->saveDroppedImage(
            file,
            [scale](const std::filesystem::path& copy) { return generateThumbnail(copy, scale); },
            droppedAt);
        QMetaObject::invokeMethod(
            this, [this, ok = saved.ok()] { finishImageDrop(ok); }, Qt::QueuedConnection);
    });
}

void AppDelegate::finishImageDrop(bool saved) {
    if (!saved) {
        showFloatingToast(tr("Couldn't save this image\nDrop it in again to retry"),
                          ToastKind::error);
    } else {
        analytics_->track(QStringLiteral("image_fed"));
        if (alienWindow_) {
            alienWindow_->scene().triggerEat();
        }
        notifications_->deliver(QString::fromLatin1(names::kDidFeedImage));
    }
    emit imageDropHandled(saved);
}

// --- Notices

void AppDelegate::showFloatingToast(const QString& message, ToastKind kind) {
    noticeBoard_->showFloatingToast(message, kind);
}

void AppDelegate::showReactionBubble(const QString& line) {
    noticeBoard_->showReactionBubble(line);
}

void AppDelegate::showEatWindowPill(int count, const QList<qint64>& tabIds,
                                    const QStringList& titles) {
    noticeBoard_->showEatWindowPill(count, tabIds, titles);
}

// --- Commands for the browser

void AppDelegate::requestChromeTabClose(const QString& url) {
    OutboundCommands::requestChromeTabClose(outboundFile(), url, clock_.wallNow());
}

void AppDelegate::requestCloseWindowTabs(const QList<qint64>& tabIds) {
    OutboundCommands::requestCloseWindowTabs(outboundFile(), tabIds);
}

// --- Reactions

void AppDelegate::maybeShowReaction() {
    if (!reactionEngine_) {
        return;
    }
    ReactionEngine* engine = reactionEngine_.get();
    // The moment of the feed, on the app's clock (read here: the clock is the main thread's).
    const Moment now = clock_.wallMoment();
    workers_.start([this, engine, now] {
        const std::optional<ReactionEngine::Reaction> reaction = engine->reactionForLatest(now);
        if (!reaction) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, line = QCoreApplication::translate("ReactionEngine", reaction->line.c_str()),
             bucket = QString::fromLatin1(ReactionEngine::bucketName(reaction->bucket))] {
                // A moment's pause, as if it were thinking it over.
                later(random_.uniform(0.3, 1.2), [this, line, bucket] {
                    showReactionBubble(line);
                    analytics_->track(QStringLiteral("reaction_shown"),
                                      {{QStringLiteral("bucket"), bucket}});
                });
            },
            Qt::QueuedConnection);
    });
}

}  // namespace grubble
