/*
 * Owns the tray icon and its menu, and turns the menu's choices into signals or opened web pages.
 * setUp() makes the icon, then refresh() builds a menu from the stored settings and swaps it in;
 * later changes to those settings show only after another refresh(). The page items are built by
 * helpers that addPageItems() also uses for a menu owned elsewhere.
 */
#include "controller/StatusMenu.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "alien/AlienPictures.h"
#include "analytics/Analytics.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"

namespace grubble {

StatusMenu::StatusMenu(Parts parts, QObject* parent) : QObject(parent), parts_(parts) {}

StatusMenu::~StatusMenu() {
    // The icon first: it still points at the menu.
    trayIcon_.reset();
    menu_.reset();
}

void StatusMenu::setUp() {
    trayIcon_ = std::make_unique<QSystemTrayIcon>();
    const QImage idle = alienPicture(AlienState::idle, 2.0);
    if (!idle.isNull()) {
        trayIcon_->setIcon(QIcon(QPixmap::fromImage(idle)));
    }
    trayIcon_->setToolTip(QStringLiteral("Grubble"));
    // Needs the icon made above, since refresh() does nothing without one; done before show() so
    // the icon never appears without its menu.
    refresh();
    trayIcon_->show();
    trayAvailable_ = QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusMenu::refresh() {
    if (!trayIcon_) {
        return;
    }
    auto menu = std::make_unique<QMenu>();
    menu->addAction(tr("Open Archive"), this, &StatusMenu::openArchiveRequested);
    menu->addAction(tr("Bring Grubble Back"), this, &StatusMenu::bringBackRequested);
    menu->addSeparator();
    addInstallItem(*menu);
    addWhatsNewItem(*menu);
    QAction* settings = menu->addAction(tr("Settings…"), this, &StatusMenu::settingsRequested);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu->addSeparator();
    QAction* quit = menu->addAction(tr("Quit Grubble"), this, &StatusMenu::quitRequested);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The icon does not take ownership of the menu, so menu_ has to keep it alive.
    trayIcon_->setContextMenu(menu.get());
    // The old menu goes only once the icon holds the new one.
    menu_ = std::move(menu);
}

void StatusMenu::addPageItems(QMenu& menu) {
    addInstallItem(menu);
    addWhatsNewItem(menu);
}

void StatusMenu::addInstallItem(QMenu& menu) {
    // Read anew for each menu built, so the item stays in an existing menu even after the flag is
    // set.
    if (!readFlag(parts_.defaults.open(), settings::kBridgeEverConnected)) {
        menu.addAction(tr("Install Chrome Extension ↗"), this, &StatusMenu::openInstallPage);
    }
}

void StatusMenu::addWhatsNewItem(QMenu& menu) {
    menu.addAction(tr("What's New ↗"), this, &StatusMenu::openWhatsNewPage);
}

QUrl StatusMenu::pageUrl(const QString& path) const {
    // A setting that is no web site is a mistake: the page is then the product's own.
    const QString site = readWebAddress(parts_.defaults.open(), settings::kProductSite)
                             .value_or(settingFallback(settings::kProductSite));
    // Plain joining: `path` has to bring its own leading slash, as "/install/" does.
    return QUrl(site + path);
}

void StatusMenu::openInstallPage() {
    parts_.analytics.track(QStringLiteral("install_extension_opened"));
    parts_.opener.open(pageUrl(QStringLiteral("/install/")));
}

void StatusMenu::openWhatsNewPage() {
    parts_.analytics.track(QStringLiteral("whats_new_opened"));
    parts_.opener.open(pageUrl(QStringLiteral("/whats-new/")));
}

}  // namespace grubble
