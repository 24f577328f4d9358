#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace grubble {

// Site icons for the archive rows. A record's favicon URL is either fetched over http(s) or,
// for a data:image/... URL, decoded in place; any other scheme fails without touching the disk
// or the network, so a stored record can never make the app read a local file.
//
// Fetched bodies are kept in `cacheDir` under the SHA-256 of the URL, so an icon is downloaded
// once: nothing there expires, and a site that changes its icon keeps the old one here. Decoded
// images (at most 64x64) are kept in memory too. A failure is remembered in memory, never on
// disk: for the life of the process (as long as the bounded memory cache keeps it), a broken
// icon is not asked for again at every re-render.
//
// Main thread only (the thread the cache lives in).
class FaviconCache : public QObject {
    Q_OBJECT
public:
    // Receives the icon, or a null image on any failure.
    using Done = std::function<void(QImage)>;

    // A body larger than this is refused while it downloads.
    static constexpr qint64 kMaxBodyBytes = 512 * 1024;
    // Icons are shown at 16x16 (32x32 on a 2x screen); larger ones are scaled down to this.
    static constexpr int kMaxSide = 64;
    // How long a request may go without receiving a byte.
    static constexpr std::chrono::milliseconds kDefaultTransferTimeout{5000};

    // The app's place for it: the user's cache location + "/favicons".
    static QString defaultCacheDir();
    // The file name a fetched body of `faviconURL` is kept under inside the cache dir.
    static QString cacheFileName(const QString& faviconURL);

    // `cacheDir` is created on the first write.
    explicit FaviconCache(QString cacheDir, QObject* parent = nullptr);
    // Whoever is still waiting is answered here, with a null image for what had not arrived.
    ~FaviconCache() override;

    // Calls `done` once, always later (never inside this call), on this object's thread: also
    // for an icon already in memory. Concurrent fetches of one URL share one request.
    void fetch(const QString& faviconURL, Done done);

    // For requests started from now on.
    void setTransferTimeout(std::chrono::milliseconds timeout) { transferTimeout_ = timeout; }

private:
    struct Flight {
        QNetworkReply* reply = nullptr;
        QByteArray body;
        std::vector<Done> waiting;
    };

    QImage readCachedCopy(const QByteArray& key) const;
    void startFlight(const QByteArray& key, const QUrl& url, Done done);
    void receive(const QByteArray& key);
    void land(const QByteArray& key);
    void writeCachedCopy(const QByteArray& key, const QByteArray& body) const;
    void remember(const QByteArray& key, const QImage& image);
    void deliverLater(Done done, QImage image);
    void deliverReady();
    QString filePath(const QByteArray& key) const;

    QString cacheDir_;
    std::chrono::milliseconds transferTimeout_ = kDefaultTransferTimeout;
    QNetworkAccessManager* network_ = nullptr;
    // By the URL's SHA-256; a null image is a remembered failure.
    QCache<QByteArray, QImage> memory_;
    QHash<QByteArray, Flight> flights_;
    std::vector<std::pair<Done, QImage>> ready_;
    bool deliveryPosted_ = false;
    bool closing_ = false;
};

}  // namespace grubble
