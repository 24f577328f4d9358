/*
 * Gives archive tests a store on disk, a view model over it and helpers that fill it from times
 * written as wall clock text in a fixed zone. SetUp makes the store and the clock before the
 * model, which is handed both along with the recorders for analytics and opened addresses. The
 * helpers write to the store or its database file and leave the model alone, so a test has the
 * archive read again, for instance with load(), before it looks at rows.
 */
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QTimeZone>
#include <memory>
#include <string>
#include <vector>

#include "RecordingAnalytics.h"
#include "RecordingUrlOpener.h"
#include "TempDir.h"
#include "archive/ArchiveViewModel.h"
#include "platform/VirtualClock.h"
#include "store/DatabaseManager.h"

namespace grubble::testing {

// A moment given as local wall time in `zone`: "2026-03-05 14:30[:ss[.zzz]]".
inline Moment localMoment(const char* text, const QTimeZone& zone) {
    QString value = QString::fromLatin1(text);
    // The formats go from the longest to the shortest because fromString has to match the whole
    // text: "2026-03-05 14:30" fails the first two and is read by the third.
    QDateTime time = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!time.isValid()) {
        time = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (!time.isValid()) {
        time = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    EXPECT_TRUE(time.isValid()) << text;
    // setTimeZone keeps the date and the hour and changes the instant they mean, instead of
    // converting from the machine's zone: 12:00 on 2026-03-05 in Berlin is 11:00 UTC.
    time.setTimeZone(zone);
    return Moment(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// A real store in a temp data directory, and the archive model over it, on a virtual clock that
// starts at 2026-03-05 12:00 in `zone`.
class ArchiveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = DatabaseManager::open(dir.path(), std::chrono::system_clock::now());
        ASSERT_TRUE(opened) << opened.error();
        store = std::move(opened.value());
        clock = std::make_unique<VirtualClock>(
            std::chrono::system_clock::time_point(localMoment("2026-03-05 12:00", zone)));
        model = std::make_unique<ArchiveViewModel>(*store, analytics, opener, *clock);
        model->timeZone = [this] { return zone; };
    }

    // Works through a second connection to the same file, which waits up to two seconds for a lock
    // held elsewhere. It returns void because the ASSERT macros leave a function with a bare
    // return.
    void sql(const std::string& statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "grubble.sqlite").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 2000);
        ASSERT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    void session(int64_t id) {
        sql("INSERT OR IGNORE INTO session_record (id, createdAt, tabCount) VALUES (" +
            std::to_string(id) + ", '2026-01-01 00:00:00.000', 0)");
    }

    TabRecord tab(int64_t id, std::optional<int64_t> sessionId, const char* when,
                  std::string title = "", std::string domain = "example.com",
                  std::string url = "") {
        // The session row goes in before the tab that names it; a repeated id is ignored there, so
        // several tabs can share one session.
        if (sessionId) {
            session(*sessionId);
        }
        TabRecord record;
        record.id = id;
        record.title = title.empty() ? "Tab " + std::to_string(id) : title;
        record.domain = domain;
        record.url = url.empty() ? "https://" + domain + "/" + std::to_string(id) : url;
        record.savedAt = localMoment(when, zone);
        record.sessionId = sessionId;
        auto saved = store->insert(record);
        EXPECT_TRUE(saved) << saved.error();
        return saved ? saved.value() : record;
    }

    ImageRecord image(int64_t id, const char* when, std::string storedPath = "",
                      std::string name = "") {
        ImageRecord record;
        record.id = id;
        record.uuid = "UUID-" + std::to_string(id);
        record.originalFilename = name.empty() ? "picture" + std::to_string(id) + ".png" : name;
        record.storedPath = storedPath.empty() ? "Images/" + record.uuid + ".png" : storedPath;
        record.fileSize = 1;
        record.createdAt = localMoment(when, zone);
        auto saved = store->insert(record);
        EXPECT_TRUE(saved) << saved.error();
        return saved ? saved.value() : record;
    }

    // Members are destroyed from the bottom up, so the model goes before what it was given, and
    // the store before its directory.
    TempDir dir;
    QTimeZone zone{QByteArrayLiteral("Europe/Berlin")};
    std::unique_ptr<DatabaseManager> store;
    std::unique_ptr<VirtualClock> clock;
    RecordingAnalytics analytics;
    RecordingUrlOpener opener;
    std::unique_ptr<ArchiveViewModel> model;
};

}  // namespace grubble::testing
