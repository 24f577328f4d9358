#include "alien/DropPayload.h"

#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <array>

namespace grubble {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kMozUrl = QStringLiteral("text/x-moz-url");
const QString kPlainText = QStringLiteral("text/plain");
const QString kNetscapeUrl = QStringLiteral("_NETSCAPE_URL");

// The URLs of the URI list. QMimeData::urls() would take its comment lines ("#...") for
// relative URLs, which pass as valid links.
QList<QUrl> uriListUrls(const QMimeData& data) {
    QList<QUrl> urls;
    if (!data.hasFormat(kUriList)) {
        return urls;
    }
    const QList<QByteArray> lines = data.data(kUriList).split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith('#')) {
            urls.append(QUrl(QString::fromUtf8(trimmed)));
        }
    }
    return urls;
}

bool isImageType(const QMimeType& type) {
    const QString prefix = QStringLiteral("image/");
    if (type.name().startsWith(prefix)) {
        return true;
    }
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [&](const QString& ancestor) { return ancestor.startsWith(prefix); });
}

// Browsers write this type as UTF-16LE (Firefox with a byte-order mark, Chromium without) and a
// few sources as UTF-8; UTF-16 text of a URL always holds NUL bytes, UTF-8 text never does.
QString decodedMozUrl(const QByteArray& raw) {
    auto encoding = QStringConverter::Utf8;
    if (raw.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
    } else if (raw.startsWith("\xFF\xFE") || raw.contains('\0')) {
        encoding = QStringConverter::Utf16LE;
    }
    // The decoder drops a leading byte-order mark.
    QStringDecoder decoder(encoding);
    return decoder(raw);
}

// Lines without their line ends; some sources end the data with a NUL character.
QStringList splitLines(QString text) {
    text.remove(QChar(u'\0'));
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    return lines;
}

struct MozUrl {
    QString url;
    std::optional<QString> title;
};

std::optional<MozUrl> parsedMozUrl(const QMimeData& data) {
    if (!data.hasFormat(kMozUrl)) {
        return std::nullopt;
    }
    const QStringList lines = splitLines(decodedMozUrl(data.data(kMozUrl)));
    MozUrl parsed{lines.value(0).trimmed(), std::nullopt};
    if (parsed.url.isEmpty()) {
        return std::nullopt;
    }
    if (lines.size() >= 2) {
        parsed.title = lines.at(1).trimmed();
    }
    return parsed;
}

bool isLink(const QUrl& url) {
    return url.isValid() && !url.isLocalFile();
}

}  // namespace

bool DropPayload::offersAcceptedType(const QMimeData& data) {
    const std::array accepted{kUriList, kMozUrl, kPlainText, kNetscapeUrl};
    return std::any_of(accepted.begin(), accepted.end(),
                       [&](const QString& type) { return data.hasFormat(type); });
}

std::optional<QUrl> DropPayload::extractedImageFileURL(const QMimeData& data) {
    const QMimeDatabase database;
    const QList<QUrl> urls = uriListUrls(data);
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QString extension = QFileInfo(url.path()).suffix().toLower();
        if (extension.isEmpty()) {
            continue;
        }
        // A name made of the extension alone, so only the extension decides the type.
        const QMimeType type = database.mimeTypeForFile(QStringLiteral("dropped.") + extension,
                                                        QMimeDatabase::MatchExtension);
        if (!type.isValid() || type.isDefault()) {
            continue;
        }
        if (isImageType(type)) {
            return url;
        }
    }
    return std::nullopt;
}

std::optional<QUrl> DropPayload::extractedURL(const QMimeData& data) {
    const QList<QUrl> urls = uriListUrls(data);
    for (const QUrl& url : urls) {
        if (isLink(url)) {
            return url;
        }
    }

    if (const auto mozUrl = parsedMozUrl(data)) {
        const QUrl url(mozUrl->url);
        if (isLink(url)) {
            return url;
        }
    }

    if (data.hasText()) {
        // Strict parsing so that ordinary words and sentences do not pass for links.
        const QUrl url(data.text().trimmed(), QUrl::StrictMode);
        if (isLink(url) && !url.scheme().isEmpty()) {
            return url;
        }
    }
    return std::nullopt;
}

std::optional<QString> DropPayload::extractedTitle(const QMimeData& data) {
    if (const auto mozUrl = parsedMozUrl(data);
        mozUrl && mozUrl->title && !mozUrl->title->isEmpty()) {
        return mozUrl->title;
    }
    if (!data.hasFormat(kNetscapeUrl)) {
        return std::nullopt;
    }
    const QStringList lines = splitLines(QString::fromUtf8(data.data(kNetscapeUrl)));
    if (lines.size() < 2) {
        return std::nullopt;
    }
    return lines.at(1);
}

}  // namespace grubble
