#include "archive/FaviconCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringView>
#include <algorithm>
#include <optional>
#include <utility>

namespace grubble {

namespace {

// A decoded icon is at most 64x64x4 = 16 KiB, so this keeps at least 256 of them.
constexpr qsizetype kMemoryBudgetBytes = 4 * 1024 * 1024;
// What a remembered failure (a key and a null image) is charged, so failures are bounded too.
constexpr qsizetype kFailureCost = 256;
// Decoding a small body into a huge picture must not take the app's memory: no icon needs more.
constexpr int kDecodeLimitMegabytes = 16;
// Longer ICO directories are not icons anyone would draw.
constexpr int kMaxIcoEntries = 32;
constexpr int kMaxRedirects = 5;

// Raster formats only. SVG is left out: Qt's SVG reader follows <image> references to local
// files, and a body from the web must not make the app read one.
bool isIconFormat(const QByteArray& format) {
    static const QByteArrayList formats = {"png", "ico", "cur", "gif", "jpeg", "jpg", "bmp"};
    return formats.contains(format);
}

enum class Source { Web, Inline, Refused };

Source sourceOf(const QString& text, QUrl* webUrl) {
    if (text.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        // Encoded forms are at most about three times the bytes they carry.
        const bool small = text.size() <= 3 * FaviconCache::kMaxBodyBytes + 1024;
        return small ? Source::Inline : Source::Refused;
    }
    const QUrl url(text);
    const QString scheme = url.scheme();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty()) {
        return Source::Refused;
    }
    *webUrl = url;
    return Source::Web;
}

// The bytes of a data:image/... URL (base64 or percent-encoded), or nothing.
std::optional<QByteArray> inlineBytes(const QString& text) {
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) {
        return std::nullopt;
    }
    const QStringView header = QStringView(text).mid(5, comma - 5);
    const QList<QStringView> parameters = header.split(QLatin1Char(';'));
    if (!parameters.first().trimmed().startsWith(QLatin1String("image/"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const bool base64 =
        parameters.size() > 1 &&
        parameters.last().trimmed().compare(QLatin1String("base64"), Qt::CaseInsensitive) == 0;
    QByteArray bytes = QByteArray::fromPercentEncoding(text.mid(comma + 1).toUtf8());
    if (base64) {
        bytes.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
        auto decoded =
            QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            return std::nullopt;
        }
        bytes = std::move(decoded.decoded);
    }
    if (bytes.size() > FaviconCache::kMaxBodyBytes) {
        return std::nullopt;
    }
    return bytes;
}

// An ICO holds several sizes; the first is often 16x16, blurry on a 2x screen. Take the
// largest that fits kMaxSide, else the smallest.
int bestIcoEntry(QImageReader& reader) {
    const int count = reader.imageCount();
    if (count <= 1 || count > kMaxIcoEntries) {
        return 0;
    }
    const auto area = [](QSize size) { return qint64(size.width()) * size.height(); };
    int best = -1;
    QSize bestSize;
    int smallest = 0;
    QSize smallestSize;
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i)) {
            return 0;
        }
        const QSize size = reader.size();
        const bool fits =
            size.width() <= FaviconCache::kMaxSide && size.height() <= FaviconCache::kMaxSide;
        if (fits && (best < 0 || area(size) > area(bestSize))) {
            best = i;
            bestSize = size;
        }
        if (i == 0 || area(size) < area(smallestSize)) {
            smallest = i;
            smallestSize = size;
        }
    }
    return best >= 0 ? best : smallest;
}

QImage decodeIcon(const QByteArray& body) {
    QBuffer buffer;
    buffer.setData(body);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (!isIconFormat(format)) {
        return {};
    }
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(kDecodeLimitMegabytes);
    if (format == "ico" || format == "cur") {
        const int entry = bestIcoEntry(reader);
        if (!reader.jumpToImage(entry)) {
            return {};
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    if (image.width() > FaviconCache::kMaxSide || image.height() > FaviconCache::kMaxSide) {
        // A very wide strip keeps at least one pixel across.
        const QSize fitted =
            image.size()
                .scaled(FaviconCache::kMaxSide, FaviconCache::kMaxSide, Qt::KeepAspectRatio)
                .expandedTo(QSize(1, 1));
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

QByteArray keyOf(const QString& text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

}  // namespace

QString FaviconCache::defaultCacheDir() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/favicons");
}

QString FaviconCache::cacheFileName(const QString& faviconURL) {
    return QString::fromLatin1(keyOf(faviconURL.trimmed()).toHex());
}

FaviconCache::FaviconCache(QString cacheDir, QObject* parent)
    : QObject(parent), cacheDir_(std::move(cacheDir)), memory_(kMemoryBudgetBytes) {}

FaviconCache::~FaviconCache() {
    closing_ = true;
    // Replies are children of the network manager; stop them calling back, then drop them.
    for (const Flight& flight : std::as_const(flights_)) {
        flight.reply->disconnect(this);
    }
    delete network_;
    network_ = nullptr;
    const auto flights = std::exchange(flights_, {});
    const auto ready = std::exchange(ready_, {});
    for (const auto& [done, image] : ready) {
        done(image);
    }
    for (const Flight& flight : flights) {
        for (const Done& done : flight.waiting) {
            done(QImage());
        }
    }
}

void FaviconCache::fetch(const QString& faviconURL, Done done) {
    if (!done || closing_) {
        return;
    }
    const QString text = faviconURL.trimmed();
    QUrl webUrl;
    const Source source = sourceOf(text, &webUrl);
    if (source == Source::Refused) {
        deliverLater(std::move(done), QImage());
        return;
    }
    const QByteArray key = keyOf(text);
    if (const QImage* known = memory_.object(key)) {
        deliverLater(std::move(done), *known);
        return;
    }
    if (auto flight = flights_.find(key); flight != flights_.end()) {
        flight->waiting.push_back(std::move(done));
        return;
    }
    if (source == Source::Inline) {
        const std::optional<QByteArray> bytes = inlineBytes(text);
        const QImage image = bytes ? decodeIcon(*bytes) : QImage();
        remember(key, image);
        deliverLater(std::move(done), image);
        return;
    }
    const QImage cached = readCachedCopy(key);
    if (!cached.isNull()) {
        remember(key, cached);
        deliverLater(std::move(done), cached);
        return;
    }
    startFlight(key, webUrl, std::move(done));
}

QImage FaviconCache::readCachedCopy(const QByteArray& key) const {
    QFile file(filePath(key));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBodyBytes) {
        return {};
    }
    const QImage image = decodeIcon(file.readAll());
    if (image.isNull()) {
        // Damaged or from a format we no longer read: fetch it again.
        file.close();
        file.remove();
    }
    return image;
}

void FaviconCache::startFlight(const QByteArray& key, const QUrl& url, Done done) {
    if (network_ == nullptr) {
        network_ = new QNetworkAccessManager(this);
    }
    QNetworkRequest request(url);
    // Redirects stay on http(s) and never go from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(static_cast<int>(transferTimeout_.count()));
    QNetworkReply* reply = network_->get(request);
    Flight& flight = flights_[key];
    flight.reply = reply;
    flight.waiting.push_back(std::move(done));
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBodyBytes) {
            reply->abort();  // finishes the reply, and with it the flight
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, key] { receive(key); });
    connect(reply, &QNetworkReply::finished, this, [this, key] { land(key); });
}

void FaviconCache::receive(const QByteArray& key) {
    const auto flight = flights_.find(key);
    if (flight == flights_.end()) {
        return;
    }
    flight->body += flight->reply->readAll();
    if (flight->body.size() > kMaxBodyBytes) {
        // Whatever the headers said: a body this large is not an icon.
        flight->reply->abort();
    }
}

void FaviconCache::land(const QByteArray& key) {
    const auto found = flights_.find(key);
    if (found == flights_.end()) {
        return;
    }
    Flight flight = std::move(*found);
    flights_.erase(found);
    QNetworkReply* reply = flight.reply;
    reply->deleteLater();

    QImage image;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        flight.body += reply->readAll();
        if (flight.body.size() <= kMaxBodyBytes) {
            image = decodeIcon(flight.body);
        }
    }
    if (!image.isNull()) {
        writeCachedCopy(key, flight.body);
    }
    remember(key, image);
    for (Done& done : flight.waiting) {
        deliverLater(std::move(done), image);
    }
}

void FaviconCache::writeCachedCopy(const QByteArray& key, const QByteArray& body) const {
    // Best effort: without a copy on disk the icon is simply fetched again next time.
    if (!QDir().mkpath(cacheDir_)) {
        return;
    }
    QSaveFile file(filePath(key));
    if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size()) {
        file.commit();
    }
}

void FaviconCache::remember(const QByteArray& key, const QImage& image) {
    const qsizetype cost = std::max<qsizetype>(image.sizeInBytes(), kFailureCost);
    memory_.insert(key, new QImage(image), cost);
}

void FaviconCache::deliverLater(Done done, QImage image) {
    ready_.emplace_back(std::move(done), std::move(image));
    if (!deliveryPosted_) {
        deliveryPosted_ = true;
        QMetaObject::invokeMethod(this, &FaviconCache::deliverReady, Qt::QueuedConnection);
    }
}

void FaviconCache::deliverReady() {
    deliveryPosted_ = false;
    // Taken out first: a callback may fetch again (answered on a later turn) or even delete
    // this cache, and the rest are still answered.
    const auto ready = std::exchange(ready_, {});
    for (const auto& [done, image] : ready) {
        done(image);
    }
}

QString FaviconCache::filePath(const QByteArray& key) const {
    return cacheDir_ + QLatin1Char('/') + QString::fromLatin1(key.toHex());
}

}  // namespace grubble
