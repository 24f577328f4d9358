#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <filesystem>

namespace grubble {

class Analytics;
class LoginItem;
class NotificationCenter;
class UrlOpener;

// What the settings window shows and changes: start at login, anonymous usage analytics, and
// putting the alien back in its corner. The switches start from what holds when this is made
// and then follow the user's changes; a change the system refuses snaps back. Lives for the
// whole process, so the window can be made again and show the same state. Main thread only.
class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings controller")
    Q_PROPERTY(
        bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool analyticsEnabled READ analyticsEnabled WRITE setAnalyticsEnabled NOTIFY
                   analyticsEnabledChanged)
public:
    SettingsModel(LoginItem& loginItem, Analytics& analytics, NotificationCenter& notifications,
                  QObject* parent = nullptr);
    // With a way to show the backups' folder in the desktop's file manager.
    SettingsModel(LoginItem& loginItem, Analytics& analytics, NotificationCenter& notifications,
                  UrlOpener* opener, std::filesystem::path backupsFolder,
                  QObject* parent = nullptr);

    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool on);
    bool analyticsEnabled() const { return analyticsEnabled_; }
    void setAnalyticsEnabled(bool on);
    // Asks the app to put the alien back in its default corner.
    Q_INVOKABLE void resetPosition();
    // Shows the backups' folder in the file manager (made first when there is none yet).
    // False when the desktop would not show it.
    Q_INVOKABLE bool openBackupsFolder();

signals:
    void launchAtLoginChanged();
    void analyticsEnabledChanged();

private:
    LoginItem& loginItem_;
    Analytics& analytics_;
    NotificationCenter& notifications_;
    UrlOpener* opener_ = nullptr;
    std::filesystem::path backupsFolder_;
    bool launchAtLogin_ = false;
    bool analyticsEnabled_ = false;
};

}  // namespace grubble
