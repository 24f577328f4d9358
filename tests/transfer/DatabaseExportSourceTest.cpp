/*
 * Checks what an export reads from the database: listed tabs, sessions and images, each in a fixed
 * order and without the trash. The walks hand rows one at a time to a visitor, which ends the walk
 * by returning false; a row that cannot be read ends it with an error instead. Finding an image's
 * file is tested apart, as it works on paths alone.
 */
#include "transfer/DatabaseExportSource.h"

#include "ExportFixture.h"
#include "shared/SqliteStatement.h"

namespace grubble::testing {
namespace {

class DatabaseExportSourceTest : public ExportFixture {
public:
    // Runs `body` on a source inside one read transaction, as export does.
    template <typename Body>
    StoreStatus withSource(Body&& body) {
        return store->pool().read([&](sqlite3* db) -> StoreStatus {
            DatabaseExportSource source(db, store->appSupportDir());
            return body(source);
        });
    }
};

TEST_F(DatabaseExportSourceTest, TabsNewestFirstTiesByIdWithoutTheTrash) {
    // Three tabs share each moment, so the order of ties shows.
    for (int i = 0; i < 30; ++i) {
        TabRecord record;
        record.url = "https://x.org/" + std::to_string(i);
        // Integer division puts tabs 0 to 2 at second 0, 3 to 5 at second 1 and so on, which makes
        // ten moments of three tabs.
        record.savedAt = at("2024-03-05 10:00") + std::chrono::seconds(i / 3);
        ASSERT_TRUE(store->insert(record));
    }
    trash(tab("2024-03-05 10:00", "Deleted", "https://d.org/"));

    std::vector<TabRecord> seen;
    ASSERT_TRUE(withSource([&](DatabaseExportSource& source) {
        return source.forEachTab([&](const TabRecord& t) {
            seen.push_back(t);
            return true;
        });
    }));
    // Thirty, not 31: the tab in the trash is passed over.
    ASSERT_EQ(seen.size(), 30u);
    for (size_t i = 1; i < seen.size(); ++i) {
        // Each step must go back in time or, at the same moment, to a smaller id. Without the
        // second rule the order of ties could change from one export to the next.
        EXPECT_TRUE(seen[i - 1].savedAt > seen[i].savedAt ||
                    (seen[i - 1].savedAt == seen[i].savedAt && *seen[i - 1].id > *seen[i].id))
            << i;
        EXPECT_FALSE(seen[i].deletedAt);
    }

    // A visit that says stop stops the walk, and that is no failure.
    int visited = 0;
    EXPECT_TRUE(withSource([&](DatabaseExportSource& source) {
        // The fifth visit returns false, so visited ends at 5 although 30 tabs are listed.
        return source.forEachTab([&](const TabRecord&) { return ++visited < 5; });
    }));
    EXPECT_EQ(visited, 5);
}

TEST_F(DatabaseExportSourceTest, SessionsOfListedTabsOldestFirst) {
    // The later session is created before the earlier one, so a walk in id order would give the
    // wrong result. `tied` shares the moment of `second` and must follow it, having been created
    // after it.
    const int64_t second = session("2024-03-05 10:00");
    const int64_t first = session("2024-03-04 10:00");
    const int64_t tied = session("2024-03-05 10:00");
    const int64_t trashedOnly = session("2024-03-03 10:00");
    session("2024-03-02 10:00");  // no tabs at all
    tab("2024-03-05 10:00", "a", "https://a.org/", second);
    tab("2024-03-05 10:01", "b", "https://b.org/", second);
    tab("2024-03-04 10:00", "c", "https://c.org/", first);
    tab("2024-03-05 10:02", "d", "https://d.org/", tied);
    trash(tab("2024-03-03 10:00", "e", "https://e.org/", trashedOnly));

    std::vector<int64_t> ids;
    ASSERT_TRUE(withSource([&](DatabaseExportSource& source) {
        return source.forEachSession([&](const SessionRecord& s) {
            ids.push_back(*s.id);
            return true;
        });
    }));
    // `second` has two listed tabs but appears once. Sessions with no tabs, or only trashed ones,
    // do not appear.
    EXPECT_EQ(ids, (std::vector<int64_t>{first, second, tied}));
}

TEST_F(DatabaseExportSourceTest, ImagesNewestFirstAndTheirFilesOnlyInsideTheDataDirectory) {
    for (const char* uuid : {"A", "B", "C"}) {
        ImageRecord record;
        record.uuid = uuid;
        record.storedPath = std::string("Images/") + uuid + ".png";
        // A is created at 10:00, B at 10:01 and C at 10:02.
        record.createdAt = at("2024-03-05 10:00") + std::chrono::minutes(uuid[0] - 'A');
        ASSERT_TRUE(store->insert(record));
    }
    DatabaseManager::RowIds deleted;
    // Id 2 is B, the second row inserted into a new archive, which leaves C and A.
    deleted.images.push_back(2);
    ASSERT_TRUE(store->moveToTrash(deleted, nowMoment()));

    std::vector<std::string> uuids;
    ASSERT_TRUE(withSource([&](DatabaseExportSource& source) {
        return source.forEachImage([&](const ImageRecord& i) {
            uuids.push_back(i.uuid);
            return true;
        });
    }));
    EXPECT_EQ(uuids, (std::vector<std::string>{"C", "A"}));

    const std::filesystem::path data = store->appSupportDir();
    // What counts is where the path ends up, not whether it contains "..": Images/../A.png stays
    // inside the data directory and is resolved, while one step further up gives nothing. An
    // absolute path and an empty one give nothing as well. No picture files are written here, so
    // the answer does not depend on a file being there.
    const std::pair<const char*, std::optional<std::filesystem::path>> cases[] = {
        {"Images/A.png", data / "Images/A.png"},
        {"Images/../A.png", data / "A.png"},
        {"../A.png", std::nullopt},
        {"Images/../../A.png", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    // The null connection is enough because imageFile does not query the database.
    DatabaseExportSource source(nullptr, data);
    for (const auto& [stored, file] : cases) {
        ImageRecord record;
        record.storedPath = stored;
        EXPECT_EQ(source.imageFile(record), file) << stored;
    }
}

TEST_F(DatabaseExportSourceTest, AnUnreadableRowFailsTheWalk) {
    tab("2024-03-05 10:00", "a", "https://a.org/");
    ASSERT_TRUE(store->pool().write([](sqlite3* db) -> StoreStatus {
        // Raw SQL is needed to store such a value, since a TabRecord holds its date as a Moment
        // and not as text.
        if (!execute(db, "UPDATE tab_record SET savedAt = 'yesterday'")) {
            return StoreError{sqlite3_errmsg(db)};
        }
        return {};
    }));
    const StoreStatus walked = withSource([&](DatabaseExportSource& source) {
        // The visitor never asks to stop, so a failure can come only from the row. The error names
        // the table, the column and the value, which lets a user find the row; skipping it
        // silently would lose a tab from the export.
        return source.forEachTab([](const TabRecord&) { return true; });
    });
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error(),
              "cannot read the archive: a row of tab_record has unreadable savedAt \"yesterday\"");
}

}  // namespace
}  // namespace grubble::testing
