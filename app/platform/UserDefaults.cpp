/*
 * Opens the settings store and turns its loosely typed values into flags, texts and web addresses.
 * The readers take a QSettings that the caller got from open(), so several keys can be read from
 * one opened store. A key supplies both the name to look up and the fallback.
 */
#include "platform/UserDefaults.h"

#include <QUrl>

namespace grubble {

namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString withoutTrailingSlashes(QString address) {
    while (address.endsWith(QLatin1Char('/'))) {
        address.chop(1);
    }
    return address;
}

}  // namespace

QSettings UserDefaults::open() const {
    if (!file_.isEmpty()) {
        return QSettings(file_, QSettings::IniFormat);
    }
    return QSettings(QStringLiteral("com.grubble"), QStringLiteral("Grubble"));
}

bool isWebSite(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

QString settingName(const settings::Key& key) {
    return fromView(key.name);
}

QString settingFallback(const settings::Key& key) {
    return fromView(key.fallback);
}

bool readFlag(const QSettings& stored, const settings::Key& key) {
    // Only the exact text "true" makes an absent flag true.
    return stored.value(settingName(key), key.fallback == "true").toBool();
}

void writeFlag(QSettings& stored, const settings::Key& key, bool value) {
    stored.setValue(settingName(key), value);
}

QString readText(const QSettings& stored, const settings::Key& key) {
    return stored.value(settingName(key), settingFallback(key)).toString();
}

std::optional<QString> readWebAddress(const QSettings& stored, const settings::Key& key) {
    // Asked without a fallback, so that an absent key differs from a stored empty text: the first
    // takes the fallback, the second fails the check and gives nothing.
    const QVariant value = stored.value(settingName(key));
    const QString given = value.isValid() ? value.toString().trimmed() : settingFallback(key);
    if (!isWebSite(given)) {
        return std::nullopt;
    }
    return withoutTrailingSlashes(given);
}

}  // namespace grubble
