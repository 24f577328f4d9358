#include "panels/SettingsModel.h"

#include <QUrl>

#include "analytics/Analytics.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"
#include "shared/DataDirectory.h"
#include "shared/NotificationNames.h"

namespace grubble {

SettingsModel::SettingsModel(LoginItem& loginItem, Analytics& analytics,
                             NotificationCenter& notifications, QObject* parent)
    : SettingsModel(loginItem, analytics, notifications, nullptr, {}, parent) {}

SettingsModel::SettingsModel(LoginItem& loginItem, Analytics& analytics,
                             NotificationCenter& notifications, UrlOpener* opener,
                             std::filesystem::path backupsFolder, QObject* parent)
    : QObject(parent),
      loginItem_(loginItem),
      analytics_(analytics),
      notifications_(notifications),
      opener_(opener),
      backupsFolder_(std::move(backupsFolder)),
      launchAtLogin_(loginItem.isEnabled()),
      analyticsEnabled_(analytics.isOptedIn()) {}

void SettingsModel::setLaunchAtLogin(bool on) {
    const bool done = loginItem_.setEnabled(on);
    // A refused change shows what really holds, whatever the switch was moved to.
    const bool now = done ? on : loginItem_.isEnabled();
    // Told even when unchanged: the switch the user flipped must flip back.
    launchAtLogin_ = now;
    emit launchAtLoginChanged();
}

void SettingsModel::setAnalyticsEnabled(bool on) {
    analytics_.setOptedIn(on);
    if (analyticsEnabled_ != on) {
        analyticsEnabled_ = on;
        emit analyticsEnabledChanged();
    }
}

void SettingsModel::resetPosition() {
    notifications_.deliver(QString::fromLatin1(notifications::kResetPosition));
}

bool SettingsModel::openBackupsFolder() {
    if (!opener_ || backupsFolder_.empty()) {
        return false;
    }
    // Before the first backup there is no folder yet; an empty one still says where they go.
    if (!makePrivateDirectory(backupsFolder_)) {
        return false;
    }
    return opener_->open(QUrl::fromLocalFile(QString::fromStdString(backupsFolder_.string())));
}

}  // namespace grubble
