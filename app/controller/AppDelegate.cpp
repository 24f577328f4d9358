#include "AppDelegate.h"

#include <QMessageBox>

#include "AlienWindow.h"
#include "DatabaseManager.h"
#include "SleepFlag.h"

namespace grubble {

AppDelegate::AppDelegate(Clock& clock, RandomSource& random) : clock_(clock), random_(random) {}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationDidFinishLaunching() {
    // No taskbar entry and no main window: the alien window is a tool window (see AlienWindow).

    // The store must be open and migrated before any feed can arrive.
    const auto store = DatabaseManager::openShared();
    if (!store) {
        // The only dialog the app ever shows: it cannot start at all.
        QMessageBox::critical(nullptr, QStringLiteral("Grubble cannot start"),
                              QString::fromStdString(store.error()));
        return false;
    }

    // The alien always starts awake, and the bridge stops refusing feeds.
    SleepFlag::write(false);

    alienWindow_ = std::make_unique<AlienWindow>(clock_, random_);
    alienWindow_->show();
    alienWindow_->raise();
    alienWindow_->activateWindow();
    return true;
}

}  // namespace grubble
