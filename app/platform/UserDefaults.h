#pragma once

#include <QSettings>

namespace grubble {

// The user's settings, one file for the whole app: $XDG_CONFIG_HOME/com.grubble/Grubble.conf.
// Other programs and the user read and edit it, so its place and keys never change.
inline QSettings userDefaults() {
    return QSettings(QStringLiteral("com.grubble"), QStringLiteral("Grubble"));
}

}  // namespace grubble
