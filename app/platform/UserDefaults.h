#pragma once

#include <QSettings>
#include <QString>

#include <optional>
#include <utility>

#include "shared/SettingKeys.h"

namespace grubble {

// Where the user's settings live: one file for the whole app,
// $XDG_CONFIG_HOME/com.grubble/Grubble.conf. Other programs and the user read and edit it, so its
// place and keys never change; the keys, their kinds and fallbacks are in shared/SettingKeys.h.
// Handed to every part that keeps a setting. Each open() reads the file afresh, so what the
// user, the bridge or the other windows changed shows at once.
class UserDefaults {
public:
    // The user's own file.
    UserDefaults() = default;
    // An INI file of a test's own.
    explicit UserDefaults(QString file) : file_(std::move(file)) {}

    QSettings open() const;

private:
    QString file_;
};

QString settingName(const settings::Key& key);
QString settingFallback(const settings::Key& key);

// A flag setting; absent (or not a truth value) is false.
bool readFlag(const QSettings& stored, const settings::Key& key);
void writeFlag(QSettings& stored, const settings::Key& key, bool value);

// A text setting, or its fallback when absent.
QString readText(const QSettings& stored, const settings::Key& key);

// A web-site setting, trimmed and with no trailing slash: the fallback when nothing is stored,
// what is stored when it is a web site, and nothing when it is not. A hand-edited mistake
// must reach no other scheme; what to do instead is the caller's to say.
std::optional<QString> readWebAddress(const QSettings& stored, const settings::Key& key);

// An http or https address with a host and no query or fragment: a site to put paths after.
bool isWebSite(const QString& address);

}  // namespace grubble
