#include "AppDelegate.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "AlienWindow.h"
#include "DatabaseManager.h"
#include "FullScreenWatcher.h"
#include "SleepFlag.h"
#include "X11WindowList.h"

namespace grubble {

AppDelegate::AppDelegate(Clock& clock, RandomSource& random)
    : showFatalError([](const QString& title, const QString& message) {
          QMessageBox::critical(nullptr, title, message);
      }),
      clock_(clock),
      random_(random) {}

AppDelegate::~AppDelegate() {
    *alive_ = false;
    // The watcher first: it holds the window list and calls into the window.
    fullScreenWatcher_.reset();
    windowList_.reset();
    alienWindow_.reset();
}

bool AppDelegate::applicationDidFinishLaunching() {
    // No taskbar entry and no main window: the alien window is a tool window (see AlienWindow).

    // The store must be open and migrated before any feed can arrive.
    const auto store = DatabaseManager::openShared();
    if (!store) {
        // The only dialog the app ever shows: it cannot start at all.
        if (showFatalError) {
            showFatalError(QStringLiteral("Grubble cannot start"),
                           QString::fromStdString(store.error()));
        }
        return false;
    }

    // The alien always starts awake, and the bridge stops refusing feeds.
    SleepFlag::write(false);

    alienWindow_ = std::make_unique<AlienWindow>(clock_, random_);
    alienWindow_->show();
    alienWindow_->raise();
    alienWindow_->requestActivate();

    hookUpFullScreenWatcher();
    return true;
}

void AppDelegate::hookUpFullScreenWatcher() {
    windowList_ = std::make_unique<X11WindowList>();
    fullScreenWatcher_ = std::make_unique<FullScreenWatcher>(clock_, *windowList_);
    fullScreenWatcher_->alienScreen = [this]() -> std::optional<QRect> {
        QScreen* screen = alienWindow_ ? alienWindow_->screen() : nullptr;
        return FullScreenWatcher::frameOf(screen ? screen : QGuiApplication::primaryScreen());
    };
    QObject::connect(fullScreenWatcher_.get(), &FullScreenWatcher::fullScreenStateChanged,
                     [this, alive = std::weak_ptr<bool>(alive_)](bool fullScreen) {
                         clock_.schedule(0, [this, alive, fullScreen] {
                             if (alive.expired() || !alienWindow_) {
                                 return;
                             }
                             alienWindow_->setHiddenForFullScreen(fullScreen);
                         });
                     });
    fullScreenWatcher_->evaluateNow();
}

}  // namespace grubble
