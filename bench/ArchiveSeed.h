#pragma once

// A data directory that looks like a long-used archive: 100,000 tabs eaten over about two years
// in browsing bursts (most bursts are sessions, some tabs stand alone), 1,000 dropped images in
// small groups with the app's own 80 x 80 PNG thumbnails, and a favicon cache that already holds
// every site's icon (so opening the archive reads icons from disk, as it does after first use).
// Written in one transaction through prepared statements: a few seconds, not minutes.
#include <sqlite3.h>

#include <QBrush>
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QUuid>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "archive/FaviconCache.h"
#include "controller/Thumbnail.h"
#include "shared/DataDirectory.h"
#include "shared/DateText.h"
#include "shared/SqliteStatement.h"
#include "store/DatabaseManager.h"

namespace grubble::bench {

struct SeedSize {
    int tabs = 100'000;
    int images = 1'000;
};

struct SeedResult {
    bool ok = false;
    std::string error;
    int sessions = 0;
    int imageDays = 0;
};

namespace seed_detail {

inline const std::array<const char*, 40> kDomains = {
    "github.com",
    "stackoverflow.com",
    "en.wikipedia.org",
    "news.ycombinator.com",
    "www.youtube.com",
    "docs.qt.io",
    "cppreference.com",
    "www.reddit.com",
    "developer.mozilla.org",
    "www.bbc.co.uk",
    "www.nytimes.com",
    "arxiv.org",
    "medium.com",
    "www.amazon.com",
    "maps.google.com",
    "mail.google.com",
    "calendar.google.com",
    "www.figma.com",
    "www.notion.so",
    "trello.com",
    "gitlab.com",
    "crates.io",
    "pypi.org",
    "www.npmjs.com",
    "lwn.net",
    "www.theguardian.com",
    "www.lemonde.fr",
    "www.spiegel.de",
    "twitter.com",
    "www.linkedin.com",
    "www.imdb.com",
    "www.booking.com",
    "www.airbnb.com",
    "www.ebay.com",
    "www.etsy.com",
    "open.spotify.com",
    "www.twitch.tv",
    "www.khanacademy.org",
    "www.coursera.org",
    "www.duolingo.com",
};

inline std::string faviconUrl(const char* domain) {
    return std::string("https://") + domain + "/favicon.ico";
}

// A photo-like picture (gradient, shapes, grain) so each thumbnail compresses like a real one.
inline QImage picture(std::mt19937& random, int index) {
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 640, 480);
    sky.setColorAt(0, QColor::fromHsv((index * 37) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((index * 37 + 140) % 360, 200, 90));
    painter.fillRect(image.rect(), sky);
    std::uniform_int_distribution<int> coordinate(0, 600), size(20, 220), hue(0, 359);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromHsv(hue(random), 180, 200, 180));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(coordinate(random), coordinate(random) * 4 / 5, size(random),
                            size(random));
    }
    painter.end();
    std::uniform_int_distribution<int> grain(-18, 18);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int g = grain(random);
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + g, 0, 255), std::clamp(qGreen(p) + g, 0, 255),
                           std::clamp(qBlue(p) + g, 0, 255));
        }
    }
    return image;
}

inline QByteArray iconPng(int index) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv((index * 53) % 360, 200, 200));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    return png;
}

}  // namespace seed_detail

// Creates and migrates the store in `dataDir` (as the app does at launch) and fills it; writes
// the sites' icons into `faviconCacheDir` when it is not empty. Call it with a QGuiApplication
// (or QApplication) alive: it paints the pictures.
inline SeedResult seedArchive(const std::filesystem::path& dataDir, const QString& faviconCacheDir,
                              SeedSize size = {}) {
    using namespace std::chrono;
    using namespace seed_detail;
    SeedResult result;
    {
        auto opened = DatabaseManager::open(dataDir, std::chrono::system_clock::now());
        if (!opened) {
            result.error = "cannot open the store: " + opened.error();
            return result;
        }
    }
    std::mt19937 random(20240611);  // the same archive every run

    // Thumbnails as the app makes them, from a couple of dozen distinct pictures.
    std::vector<std::vector<uint8_t>> thumbnails;
    const std::filesystem::path scratch = dataDir / "seed-picture.png";
    for (int i = 0; i < 24; ++i) {
        picture(random, i).save(QString::fromStdString(scratch.string()), "PNG");
        if (auto thumbnail = generateThumbnail(scratch)) {
            thumbnails.push_back(std::move(*thumbnail));
        }
    }
    std::filesystem::remove(scratch);
    if (thumbnails.empty()) {
        result.error = "no thumbnail could be made";
        return result;
    }

    if (!faviconCacheDir.isEmpty()) {
        QDir().mkpath(faviconCacheDir);
        for (size_t i = 0; i < kDomains.size(); ++i) {
            QFile file(
                faviconCacheDir + QLatin1Char('/') +
                FaviconCache::cacheFileName(QString::fromStdString(faviconUrl(kDomains[i]))));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(iconPng(int(i)));
            }
        }
    }

    sqlite3* db = nullptr;
    if (sqlite3_open((dataDir / kDatabaseFileName).c_str(), &db) != SQLITE_OK) {
        result.error = "cannot open the database file";
        sqlite3_close(db);
        return result;
    }
    std::string error;
    execute(db, "BEGIN", &error);

    // Bursts back in time from ten minutes ago; stored oldest first, so ids grow with time as
    // the bridge's do. A gap between bursts is longer than the session window.
    struct Tab {
        Moment savedAt;
        int burst;
        int domain;
    };
    std::vector<Tab> tabs;
    tabs.reserve(size_t(size.tabs));
    std::vector<int> burstSizes;
    std::uniform_int_distribution<int> single(0, 9), burstLength(2, 12), withinBurst(5, 90),
        gapMinutes(31, 75), domainPick(0, int(kDomains.size()) - 1);
    Moment at = nowMoment() - minutes(10);
    while (int(tabs.size()) < size.tabs) {
        const int length =
            std::min(single(random) < 3 ? 1 : burstLength(random), size.tabs - int(tabs.size()));
        const int burst = int(burstSizes.size());
        burstSizes.push_back(length);
        for (int i = 0; i < length; ++i) {
            tabs.push_back({at, burst, domainPick(random)});
            at -= seconds(withinBurst(random));
        }
        at -= minutes(gapMinutes(random));
    }

    SqliteStatement insertSession(db,
                                  "INSERT INTO session_record (createdAt, tabCount) VALUES (?, ?)");
    SqliteStatement insertTab(db,
                              "INSERT INTO tab_record (url, title, domain, faviconURL, savedAt, "
                              "sessionId) VALUES (?, ?, ?, ?, ?, ?)");
    std::vector<std::optional<int64_t>> sessionOf(burstSizes.size());
    std::uniform_int_distribution<int> noIcon(0, 4);
    for (auto tab = tabs.rbegin(); tab != tabs.rend(); ++tab) {
        const int index = int(tabs.rend() - tab) - 1;
        const int length = burstSizes[size_t(tab->burst)];
        if (length > 1 && !sessionOf[size_t(tab->burst)]) {
            insertSession.bind(1, formatDateText(tab->savedAt));
            insertSession.bind(2, int64_t(length));
            insertSession.run();
            insertSession.reset();
            sessionOf[size_t(tab->burst)] = sqlite3_last_insert_rowid(db);
            ++result.sessions;
        }
        const char* domain = kDomains[size_t(tab->domain)];
        insertTab.bind(1, std::string("https://") + domain + "/read/" + std::to_string(index));
        insertTab.bind(2, std::string("Something worth reading later, part ") +
                              std::to_string(index) + " \u2014 " + domain);
        insertTab.bind(3, domain);
        insertTab.bind(4, noIcon(random) == 0 ? std::optional<std::string>()
                                              : std::optional<std::string>(faviconUrl(domain)));
        insertTab.bind(5, formatDateText(tab->savedAt));
        insertTab.bind(6, sessionOf[size_t(tab->burst)]);
        insertTab.run();
        insertTab.reset();
    }

    // Images in small groups a few days apart, back from an hour ago.
    std::vector<Moment> imageTimes;
    std::uniform_int_distribution<int> groupLength(1, 5), gapHours(12, 96);
    Moment imageAt = nowMoment() - hours(1);
    while (int(imageTimes.size()) < size.images) {
        const int length = std::min(groupLength(random), size.images - int(imageTimes.size()));
        for (int i = 0; i < length; ++i) {
            imageTimes.push_back(imageAt);
            imageAt -= minutes(1);
        }
        ++result.imageDays;
        imageAt -= hours(gapHours(random));
    }
    SqliteStatement insertImage(db,
                                "INSERT INTO image_record (uuid, originalFilename, storedPath, "
                                "fileSize, createdAt, thumbnailData) VALUES (?, ?, ?, ?, ?, ?)");
    for (auto time = imageTimes.rbegin(); time != imageTimes.rend(); ++time) {
        const int index = int(imageTimes.rend() - time) - 1;
        const std::string uuid =
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
        insertImage.bind(1, uuid);
        insertImage.bind(2, "Screenshot " + std::to_string(index) + ".png");
        insertImage.bind(3, "Images/" + uuid + ".png");
        insertImage.bind(4, int64_t(250'000 + index * 7));
        insertImage.bind(5, formatDateText(*time));
        insertImage.bind(
            6, std::optional<std::vector<uint8_t>>(thumbnails[size_t(index) % thumbnails.size()]));
        insertImage.run();
        insertImage.reset();
    }

    result.ok = execute(db, "COMMIT", &error);
    if (!result.ok) {
        result.error = "cannot commit: " + error;
    }
    // A checkpoint now, so the app does not start by folding a large log into the file.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db);
    return result;
}

// A private home for a benchmark's Grubble under `root`: HOME and the XDG folders point there
// (for this process and every process it starts), and settings say onboarding is done and the
// bridge has been seen (no first-run panels, no first-feed writes). Call it before Qt starts.
inline void pointHomeAt(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& [variable, folder] : folders) {
        fs::create_directories(root / folder);
        fs::permissions(root / folder, fs::perms::owner_all, fs::perm_options::replace);
        setenv(variable, (root / folder).c_str(), 1);
    }
    fs::create_directories(root / "config/com.grubble");
    QFile settings(QString::fromStdString((root / "config/com.grubble/Grubble.conf").string()));
    if (settings.open(QIODevice::WriteOnly)) {
        settings.write("[General]\nonboardingComplete=true\nbridgeEverConnected=true\n");
    }
}

// Seeds the archive of the home pointHomeAt(root) made, and its favicon cache (QStandardPaths'
// cache location for organisation com.grubble, application Grubble).
inline SeedResult seedArchiveHome(const std::filesystem::path& root, SeedSize size = {}) {
    const QString favicons =
        QString::fromStdString((root / "cache/com.grubble/Grubble/favicons").string());
    return seedArchive(dataDirectory(), favicons, size);
}

// Seeds the home; pictures are painted off screen (the measuring processes get the display).
inline bool seedOffScreen(char* program, const std::filesystem::path& root) {
    int fakeArgc = 3;
    char platformFlag[] = "-platform", offscreen[] = "offscreen";
    char* fakeArgv[] = {program, platformFlag, offscreen, nullptr};
    QGuiApplication painter(fakeArgc, fakeArgv);
    SeedResult seeded;
    const double ms = [&] {
        const auto start = std::chrono::steady_clock::now();
        seeded = seedArchiveHome(root);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }();
    if (!seeded.ok) {
        std::printf("cannot seed the archive: %s\n", seeded.error.c_str());
        return false;
    }
    std::printf("seeded 100,000 tabs (%d sessions) and 1,000 images (%d days) in %.1f s\n",
                seeded.sessions, seeded.imageDays, ms / 1000);
    return true;
}

}  // namespace grubble::bench
