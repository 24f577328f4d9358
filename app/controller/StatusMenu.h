#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace grubble {

class Analytics;
class UrlOpener;
class UserDefaults;

// The app's tray icon (the alien's idle face) and its menu: open the archive, bring the alien
// back, the extension's install page until the bridge has ever reported, what's new, settings,
// quit. Desktops with a StatusNotifierItem host get it over D-Bus; others through the XEmbed
// tray. Where there is no tray at all, the page items go into the alien's own menu instead.
// The menu is rebuilt whole, never edited. Main thread only.
class StatusMenu : public QObject {
    Q_OBJECT
public:
    // All required; they must outlive the menu.
    struct Parts {
        Analytics& analytics;
        UrlOpener& opener;
        // Whether the bridge ever reported, and the product site.
        const UserDefaults& defaults;
    };

    explicit StatusMenu(Parts parts, QObject* parent = nullptr);
    ~StatusMenu() override;

    // Makes the tray icon and its menu and shows it.
    void setUp();
    // Builds the menu again from the stored settings and puts it on the icon.
    void refresh();
    // Whether some tray on this desktop shows the icon, asked once when the icon was made.
    bool isTrayAvailable() const { return trayAvailable_; }

    // The product site's page at `path` ("/install/"), from the setting "productSite".
    QUrl pageUrl(const QString& path) const;
    // Adds the web page items to `menu` (the alien's, on a desktop without a tray).
    void addPageItems(QMenu& menu);

    void openInstallPage();
    void openWhatsNewPage();

    QMenu* menu() const { return menu_.get(); }
    QSystemTrayIcon* trayIcon() const { return trayIcon_.get(); }

signals:
    void openArchiveRequested();
    void bringBackRequested();
    void settingsRequested();
    void quitRequested();

private:
    void addInstallItem(QMenu& menu);
    void addWhatsNewItem(QMenu& menu);

    Parts parts_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    std::unique_ptr<QMenu> menu_;
    bool trayAvailable_ = false;
};

}  // namespace grubble
