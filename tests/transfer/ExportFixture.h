#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "shared/SessionRule.h"
#include "store/DatabaseManager.h"
#include "transfer/DatabaseExportSource.h"
#include "transfer/ExportWriter.h"

namespace grubble::testing {

// A moment given as wall time in `zone`: "2024-03-05 14:30".
inline Moment wallTime(const char* text, const QTimeZone& zone) {
    QDateTime time =
        QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
    EXPECT_TRUE(time.isValid()) << text;
    time.setTimeZone(zone);
    return Moment(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A real archive in a temp directory, days in Berlin and words in American English, and the
// small archives the writers' tables are made of.
class ExportFixture : public ::testing::Test {
public:
    void SetUp() override { freshArchive(); }

    // An empty archive of its own, for the next case of a table.
    void freshArchive() {
        store.reset();
        auto opened = DatabaseManager::open(dir.path() / ("data-" + std::to_string(++archives)),
                                            std::chrono::system_clock::now());
        ASSERT_TRUE(opened) << opened.error();
        store = std::move(opened.value());
    }

    Moment at(const char* text) const { return wallTime(text, zone); }

    int64_t session(const char* created) {
        auto id = store->pool().write([&](sqlite3* db) -> StoreResult<int64_t> {
            std::string error;
            const auto made = startSession(db, at(created), 0, &error);
            if (!made) {
                return StoreError{error};
            }
            return *made;
        });
        EXPECT_TRUE(id) << id.error();
        return id ? id.value() : 0;
    }

    TabRecord tab(const char* when, std::string title, std::string url,
                  std::optional<int64_t> sessionId = std::nullopt) {
        TabRecord record;
        record.url = std::move(url);
        record.title = std::move(title);
        record.domain = "example.org";
        record.savedAt = at(when);
        record.sessionId = sessionId;
        auto inserted = store->insert(record);
        EXPECT_TRUE(inserted) << inserted.error();
        return inserted ? inserted.value() : record;
    }

    void trash(const TabRecord& record) {
        DatabaseManager::RowIds ids;
        ids.tabs.push_back(record.id.value_or(0));
        auto moved = store->moveToTrash(ids, nowMoment());
        ASSERT_TRUE(moved) << moved.error();
        ASSERT_EQ(moved->tabs.size(), 1u);
    }

    // Runs `writer` over the archive as export does (one read transaction); its output.
    std::string written(ExportWriter& writer, std::optional<std::filesystem::path> file = {}) {
        std::ostringstream out;
        ExportTarget target{&out, std::move(file), at("2024-03-06 08:00"), zone, locale};
        const StoreStatus status = store->pool().read([&](sqlite3* db) -> StoreStatus {
            DatabaseExportSource source(db, store->appSupportDir());
            return writer.write(source, target);
        });
        EXPECT_TRUE(status) << status.error();
        return out.str();
    }
    std::string written(ExportFormat format) { return written(*makeExportWriter(format)); }

    // The archives the text formats are checked against.
    //
    // Two days. On Mar 5: a session of three with awkward titles, a lone tab between it and
    // an older session of two. On Mar 4: one lone tab.
    void twoDays() {
        tab("2024-03-04 09:00", "Alpha", "https://a.org/");
        const int64_t older = session("2024-03-05 10:00");
        tab("2024-03-05 10:00", "Older one", "https://o.org/1", older);
        tab("2024-03-05 10:05", "Older two", "https://o.org/2", older);
        tab("2024-03-05 11:00", "", "https://lone.org/a b");
        const int64_t newer = session("2024-03-05 12:00");
        tab("2024-03-05 12:00", "Cr\u00e8me br\u00fbl\u00e9e \u2013 \u6771\u4eac",
            "https://c.org/?a=1&b=2", newer);
        tab("2024-03-05 12:10", "Q&A <b> \"quoted\" [x] (y) | a,b\nline two \\ end",
            "https://w.org/Foo_(bar)", newer);
        tab("2024-03-05 14:20", "Newest", "https://n.org/", newer);
    }
    // One session over midnight: its tab before midnight stands alone on its day. A tab in
    // the trash, which no export shows, would otherwise have split the later run.
    void overMidnight() {
        const int64_t late = session("2024-03-04 23:50");
        tab("2024-03-04 23:50", "Before", "https://m.org/1", late);
        tab("2024-03-05 00:10", "After", "https://m.org/2", late);
        trash(tab("2024-03-05 00:15", "Deleted", "https://gone.org/"));
        tab("2024-03-05 00:20", "Later", "https://m.org/3", late);
        trash(tab("2024-03-05 00:30", "Deleted too", "https://gone.org/2", late));
    }

    // Each case of a table on its own archive: the text `format` writes of it.
    struct Case {
        const char* name;
        void (ExportFixture::*build)();  // nothing: the empty archive
        std::string expected;
    };
    void expectWritten(ExportFormat format, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            freshArchive();
            if (c.build) {
                (this->*c.build)();
            }
            EXPECT_EQ(written(format), c.expected);
        }
    }

    testing::TempDir dir;
    int archives = 0;
    std::unique_ptr<DatabaseManager> store;
    const QTimeZone zone{QByteArrayLiteral("Europe/Berlin")};
    const QLocale locale{QStringLiteral("en_US")};
};

}  // namespace grubble::testing
