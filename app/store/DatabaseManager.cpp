/*
 * Opens the archive, brings its schema up to date and runs the listing, counting, saving and trash
 * operations on the tab and image tables. Database work goes as a lambda to the pool's read or
 * write, and an error returned from the lambda reaches the caller as a StoreError. A row is listed
 * while its deletedAt is NULL and in the trash once that column holds a date text; trashing,
 * putting back and purging turn on that one column. Files on disk lie outside the transactions, so
 * their order matters: an image is copied before its row is inserted, and removed only after the
 * purge of its row has succeeded.
 */
#include "store/DatabaseManager.h"

#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <system_error>

#include "shared/DataDirectory.h"
#include "shared/DateText.h"
#include "shared/SessionRule.h"
#include "shared/SqliteStatement.h"
#include "store/Backups.h"
#include "store/RecordRows.h"

namespace grubble {

namespace {

// Every row a bound statement gives, mapped; the first row that cannot be read fails it all.
template <typename Record>
StoreResult<std::vector<Record>> readRows(sqlite3* db, SqliteStatement& query,
                                          StoreResult<Record> (*map)(const SqliteStatement&)) {
    std::vector<Record> records;
    int step;
    // `step` outlives the loop because its last value tells a finished result from a broken one:
    // SQLITE_DONE means all rows were read, anything else is an error that must not pass for a
    // shorter list.
    while ((step = query.step()) == SQLITE_ROW) {
        StoreResult<Record> record = map(query);
        if (!record) {
            return StoreError{record.error()};
        }
        records.push_back(std::move(record).value());
    }
    if (step != SQLITE_DONE) {
        return StoreError{errorMessageOf(db)};
    }
    return records;
}

// Runs a listing query with the limit bound as its only parameter.
template <typename Record>
StoreResult<std::vector<Record>> list(sqlite3* db, const char* sql, int limit,
                                      StoreResult<Record> (*map)(const SqliteStatement&)) {
    SqliteStatement query(db, sql);
    if (!query.bind(1, int64_t{limit})) {
        return StoreError{errorMessageOf(db)};
    }
    return readRows(db, query, map);
}

// Runs `sql` once per id (its parameters: `first` when given, then the id); the ids whose row
// it changed.
StoreResult<std::vector<int64_t>> updateEach(sqlite3* db, const char* sql,
                                             const std::vector<int64_t>& ids,
                                             const std::optional<std::string>& first) {
    std::vector<int64_t> changed;
    if (ids.empty()) {
        return changed;
    }
    SqliteStatement update(db, sql);
    for (const int64_t id : ids) {
        // SQLite refuses to bind to a statement that was stepped and not reset, so the one
        // prepared statement is reset before every id.
        update.reset();
        // Placeholders count from 1 in the order they stand in the SQL. moveToTrash passes a date,
        // so the date is 1 and the id 2; putBack writes NULL in the SQL itself, so the id is 1.
        const int idIndex = first ? 2 : 1;
        // A failure half way leaves the earlier ids updated; it is the caller's transaction,
        // rolled back on the returned error, that undoes them.
        if ((first && !update.bind(1, *first)) || !update.bind(idIndex, id) || !update.run()) {
            return StoreError{errorMessageOf(db)};
        }
        // SQLite counts a matched row as changed even when the value stays the same, so the
        // deletedAt test in the caller's WHERE is what leaves out rows already moved. It also
        // settles duplicates: for ids 7, 7 the second run matches nothing and 7 is reported once.
        if (sqlite3_changes(db) > 0) {
            changed.push_back(id);
        }
    }
    return changed;
}

// Removes a copied file unless the save it belongs to went through.
class CopyGuard {
public:
    explicit CopyGuard(std::filesystem::path copy) : copy_(std::move(copy)) {}
    ~CopyGuard() {
        if (!kept_) {
            std::error_code ignored;
            // The error_code overload is used because a destructor must not throw; a copy that was
            // never made is no error here either.
            std::filesystem::remove(copy_, ignored);
        }
    }
    // Two guards on one path would let the one not told to keep the file remove it.
    CopyGuard(const CopyGuard&) = delete;
    CopyGuard& operator=(const CopyGuard&) = delete;

    void keep() { kept_ = true; }

private:
    std::filesystem::path copy_;
    // Starts false, so an early return or an exception between the copy and the insert cleans up
    // without any code of its own.
    bool kept_ = false;
};

// Where the file's schema stands against the migrations this version knows.
enum class SchemaState {
    empty,    // a new file: migrated, nothing to back up
    behind,   // an archive a migration still has to change: backed up, then migrated
    current,  // nothing to do (a command's start need not take the writer seven times)
    unknown,  // could not be read: migrating tells why
};

// Asks the schema itself, not whether the file exists: no tab_record table means empty, one known
// migration not recorded means behind. It has to run before migrate, which changes the answer.
SchemaState schemaState(ConnectionPool& pool) {
    StoreResult<SchemaState> state = pool.read([](sqlite3* db) -> StoreResult<SchemaState> {
        SqliteStatement tables(
            db,
            "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
            "name = 'tab_record'), EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
            "name = ?)");
        // Here the table's name is a value compared with sqlite_master and can be bound; in the
        // SELECT below it is an identifier, which SQLite takes no parameter for, so there it is
        // joined into the text.
        if (!tables.bind(1, kMigrationsTable) || tables.step() != SQLITE_ROW) {
            return StoreError{errorMessageOf(db)};
        }
        if (tables.int64At(0) == 0) {
            return SchemaState::empty;
        }
        std::vector<std::string> applied;
        // An archive with tab_record but no migrations table leaves `applied` empty, so the first
        // known migration already makes it behind.
        if (tables.int64At(1) != 0) {
            SqliteStatement recorded(db, std::string("SELECT identifier FROM ") + kMigrationsTable);
            while (recorded.step() == SQLITE_ROW) {
                applied.push_back(recorded.textAt(0));
            }
        }
        // Only known migrations are looked for. With a and b known, a file that records a, b and c
        // counts as current, and one that records only a is behind.
        for (const Migration& migration : migrations()) {
            if (std::find(applied.begin(), applied.end(), migration.identifier) == applied.end()) {
                return SchemaState::behind;
            }
        }
        return SchemaState::current;
    });
    // The read's error is dropped on purpose: open runs the migration for `unknown` too, and it is
    // that error the user sees.
    return state ? state.value() : SchemaState::unknown;
}

}  // namespace

// Folder, database file and schema are dealt with in that order, and the manager is built last.
// Any DatabaseManager that exists therefore has an open pool and a migrated schema, which the
// other methods take for granted without checking.
StoreResult<std::unique_ptr<DatabaseManager>> DatabaseManager::open(
    const std::filesystem::path& dataDir, std::chrono::system_clock::time_point now) {
    std::string reason;
    if (!makePrivateDirectory(dataDir, &reason)) {
        return StoreError{"Could not create the data folder " + dataDir.string() + ": " + reason};
    }
    StoreResult<std::unique_ptr<ConnectionPool>> pool =
        ConnectionPool::open(dataDir / kDatabaseFileName);
    if (!pool) {
        return StoreError{pool.error()};
    }
    // An archive about to change shape is copied first, so whatever the new version does to
    // it, yesterday's archive is still there. A backup that fails does not stop the app: the
    // migration itself is all or nothing.
    const SchemaState state = schemaState(*pool.value());
    if (state == SchemaState::behind) {
        (void)Backups::make(dataDir, now);
    }
    if (state != SchemaState::current) {
        if (auto migrated = pool.value()->migrate(migrations()); !migrated) {
            return StoreError{migrated.error()};
        }
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<DatabaseManager>(new DatabaseManager(dataDir, std::move(pool).value()));
}

DatabaseManager::DatabaseManager(std::filesystem::path dataDir,
                                 std::unique_ptr<ConnectionPool> pool)
    : dataDir_(std::move(dataDir)), pool_(std::move(pool)) {}

StoreResult<std::filesystem::path> DatabaseManager::imagesDir() const {
    // Made on every call, not once: it is cheap, and a folder removed while the app runs comes
    // back instead of failing every later image save.
    const std::filesystem::path dir = dataDir_ / kImagesFolderName;
    std::string reason;
    if (!makePrivateDirectory(dir, &reason)) {
        return StoreError{"Could not create the images folder " + dir.string() + ": " + reason};
    }
    return dir;
}

StoreResult<TabRecord> DatabaseManager::insert(const TabRecord& tab) {
    return pool_->write([&](sqlite3* db) -> StoreResult<TabRecord> {
        std::string error;
        const std::optional<int64_t> id = insertTabRow(db, tab, &error);
        if (!id) {
            return StoreError{"Could not save the tab: " + error};
        }
        // The caller's own record with the id filled in, not a row read back from the table.
        TabRecord inserted = tab;
        inserted.id = id;
        return inserted;
    });
}

StoreResult<ImageRecord> DatabaseManager::insert(const ImageRecord& image) {
    return pool_->write([&](sqlite3* db) -> StoreResult<ImageRecord> {
        SqliteStatement statement(db,
                                  "INSERT INTO image_record (id, uuid, originalFilename, "
                                  "storedPath, fileSize, createdAt, thumbnailData) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)");
        // The chain stops at the first bind that fails and run() stands last, so a half-bound row
        // is never inserted. createdAt is written by formatDateText, as the cursor of a page is,
        // because SQL compares the two as text.
        const bool done = statement.bind(1, image.id) && statement.bind(2, image.uuid) &&
                          statement.bind(3, image.originalFilename) &&
                          statement.bind(4, image.storedPath) &&
                          statement.bind(5, image.fileSize) &&
                          statement.bind(6, formatDateText(image.createdAt)) &&
                          statement.bind(7, image.thumbnailData) && statement.run();
        if (!done) {
            return StoreError{"Could not save the image: " + errorMessageOf(db)};
        }
        ImageRecord inserted = image;
        // SQLite keeps this value per connection, so it must be read inside the same write; an
        // insert by the bridge through its own connection cannot change it.
        inserted.id = sqlite3_last_insert_rowid(db);
        return inserted;
    });
}

StoreResult<std::vector<TabRecord>> DatabaseManager::recentTabs(int limit) {
    // SQLite reads a negative limit as "no limit"; nobody asking for fewer than one row means
    // that.
    if (limit <= 0) {
        return std::vector<TabRecord>();
    }
    return pool_->read([&](sqlite3* db) {
        // The mapper alone decides the record type. Nothing checks it against the table named in
        // the SQL, so the two have to be changed together.
        return list(db,
                    "SELECT * FROM tab_record WHERE deletedAt IS NULL "
                    "ORDER BY savedAt DESC, id DESC LIMIT ?",
                    limit, &tabFrom);
    });
}

StoreResult<std::vector<ImageRecord>> DatabaseManager::recentImages(int limit) {
    // The same guard as in recentTabs: a negative limit would otherwise list the whole table.
    if (limit <= 0) {
        return std::vector<ImageRecord>();
    }
    return pool_->read([&](sqlite3* db) {
        return list(db,
                    "SELECT * FROM image_record WHERE deletedAt IS NULL "
                    "ORDER BY createdAt DESC, id DESC LIMIT ?",
                    limit, &imageFrom);
    });
}

namespace {

// A keyset page: rows after the cursor in (date DESC, id DESC) order, through the listing index.
template <typename Record>
StoreResult<std::vector<Record>> page(ConnectionPool& pool, const char* table, const char* date,
                                      std::optional<DatabaseManager::Cursor> after, int64_t limit,
                                      bool downTo,
                                      StoreResult<Record> (*map)(const SqliteStatement&)) {
    // `table` and `date` are joined into the SQL as they are, so they must be fixed names from
    // this code, never input. Cursor and limit are bound.
    const std::string order = std::string(" ORDER BY ") + date + " DESC, id DESC";
    std::string sql = std::string("SELECT * FROM ") + table + " WHERE deletedAt IS NULL";
    if (after) {
        // A row value compares the date first and the id only when the dates are equal, which
        // matches the sort order. With the cursor at date D and id 7, "<" goes on with D and id 5
        // but not with D and id 9, which was already read; ">=" takes 9 and 7 and leaves 5.
        sql += std::string(" AND (") + date + ", id) " + (downTo ? ">=" : "<") + " (?, ?)";
    }
    sql += order + " LIMIT ?";
    return pool.read([&](sqlite3* db) -> StoreResult<std::vector<Record>> {
        SqliteStatement query(db, sql);
        // The limit's place depends on the cursor: with one, date and id are 1 and 2 and the limit
        // is 3; without one, the limit is 1.
        int index = 1;
        if (after &&
            (!query.bind(index++, formatDateText(after->at)) || !query.bind(index++, after->id))) {
            return StoreError{errorMessageOf(db)};
        }
        if (!query.bind(index, limit)) {
            return StoreError{errorMessageOf(db)};
        }
        return readRows(db, query, map);
    });
}

}  // namespace

StoreResult<std::vector<TabRecord>> DatabaseManager::tabsPage(std::optional<Cursor> after,
                                                              int limit) {
    // Has to be caught here, since page passes a negative limit on to SQLite, where it means all
    // rows.
    if (limit <= 0) {
        return std::vector<TabRecord>();
    }
    return page(*pool_, kTabTable, "savedAt", after, limit, false, &tabFrom);
}

StoreResult<std::vector<ImageRecord>> DatabaseManager::imagesPage(std::optional<Cursor> after,
                                                                  int limit) {
    if (limit <= 0) {
        return std::vector<ImageRecord>();
    }
    return page(*pool_, kImageTable, "createdAt", after, limit, false, &imageFrom);
}

StoreResult<std::vector<TabRecord>> DatabaseManager::tabsDownTo(Cursor last) {
    // -1 is SQLite's "no limit": the cursor alone ends the list, however many rows lie above it.
    return page(*pool_, kTabTable, "savedAt", last, -1, true, &tabFrom);
}

StoreResult<std::vector<ImageRecord>> DatabaseManager::imagesDownTo(Cursor last) {
    return page(*pool_, kImageTable, "createdAt", last, -1, true, &imageFrom);
}

StoreResult<int64_t> DatabaseManager::listedCount() {
    StoreResult<ListedCount> counted = countListed();
    if (!counted) {
        return StoreError{counted.error()};
    }
    return counted->rows;
}

StoreResult<DatabaseManager::ListedCount> DatabaseManager::countListed() {
    return pool_->read([&](sqlite3* db) -> StoreResult<ListedCount> {
        // Everything less the trash: a plain COUNT(*) walks the smallest index, and the trash
        // has its own; a count of the listed rows themselves would read every row.
        SqliteStatement count(
            db,
            "SELECT (SELECT COUNT(*) FROM tab_record) + (SELECT COUNT(*) FROM image_record) - "
            "(SELECT COUNT(*) FROM tab_record WHERE deletedAt IS NOT NULL) - "
            "(SELECT COUNT(*) FROM image_record WHERE deletedAt IS NOT NULL), "
            "(SELECT ifnull(max(id), 0) FROM tab_record), "
            "(SELECT ifnull(max(id), 0) FROM image_record)");
        if (count.step() != SQLITE_ROW) {
            return StoreError{errorMessageOf(db)};
        }
        return ListedCount{count.int64At(0), {count.int64At(1), count.int64At(2)}};
    });
}

StoreResult<DatabaseManager::ListedCount> DatabaseManager::countListedSince(CountMark mark) {
    return pool_->read([&](sqlite3* db) -> StoreResult<ListedCount> {
        // Numbered parameters let one bound value serve in several places. From mark {40, 12},
        // with tabs 41 and 42 added and 42 already in the trash, the result is 1 row and mark {42,
        // 12}: the mark passes trashed rows, and stays where it was for a table with nothing new.
        SqliteStatement count(
            db,
            "SELECT (SELECT COUNT(*) FROM tab_record WHERE id > ?1 AND deletedAt IS NULL) + "
            "(SELECT COUNT(*) FROM image_record WHERE id > ?2 AND deletedAt IS NULL), "
            "(SELECT ifnull(max(id), ?1) FROM tab_record WHERE id > ?1), "
            "(SELECT ifnull(max(id), ?2) FROM image_record WHERE id > ?2)");
        if (!count.bind(1, mark.tabId) || !count.bind(2, mark.imageId) ||
            count.step() != SQLITE_ROW) {
            return StoreError{errorMessageOf(db)};
        }
        // `rows` is only what was added, to be put on top of an earlier count. Rows at or below
        // the mark that were trashed or put back since do not show in it.
        return ListedCount{count.int64At(0), {count.int64At(1), count.int64At(2)}};
    });
}

StoreStatus DatabaseManager::deleteTab(const TabRecord& tab, Moment now) {
    // A record that was never stored has no row to move, and that counts as success.
    if (!tab.id) {
        return {};
    }
    // The list of moved ids is dropped, so a tab already in the trash is a success as well; only a
    // database error is passed on.
    StoreResult<RowIds> moved = moveToTrash({{*tab.id}, {}}, now);
    return moved ? StoreStatus() : StoreError{moved.error()};
}

StoreStatus DatabaseManager::deleteImage(const ImageRecord& image, Moment now) {
    if (!image.id) {
        return {};
    }
    StoreResult<RowIds> moved = moveToTrash({{}, {*image.id}}, now);
    return moved ? StoreStatus() : StoreError{moved.error()};
}

StoreResult<DatabaseManager::RowIds> DatabaseManager::moveToTrash(const RowIds& ids, Moment now) {
    if (ids.empty()) {
        return RowIds{};
    }
    // Formatted once, so all rows of one call carry the same deletedAt, and the trash then orders
    // them by id.
    const std::string when = formatDateText(now);
    return pool_->write([&](sqlite3* db) -> StoreResult<RowIds> {
        RowIds moved;
        auto tabs =
            updateEach(db, "UPDATE tab_record SET deletedAt = ? WHERE id = ? AND deletedAt IS NULL",
                       ids.tabs, when);
        if (!tabs) {
            return StoreError{"Could not delete: " + tabs.error()};
        }
        auto images = updateEach(
            db, "UPDATE image_record SET deletedAt = ? WHERE id = ? AND deletedAt IS NULL",
            ids.images, when);
        // Returning an error here also takes back the tab updates above, as both run in the one
        // write.
        if (!images) {
            return StoreError{"Could not delete: " + images.error()};
        }
        moved.tabs = std::move(tabs).value();
        moved.images = std::move(images).value();
        return moved;
    });
}

StoreResult<int> DatabaseManager::putBack(const RowIds& ids) {
    if (ids.empty()) {
        return 0;
    }
    return pool_->write([&](sqlite3* db) -> StoreResult<int> {
        // Without a first value the id is parameter 1. The IS NOT NULL test keeps rows that are
        // listed already out of the returned count.
        auto tabs = updateEach(
            db, "UPDATE tab_record SET deletedAt = NULL WHERE id = ? AND deletedAt IS NOT NULL",
            ids.tabs, std::nullopt);
        if (!tabs) {
            return StoreError{"Could not put back: " + tabs.error()};
        }
        auto images = updateEach(
            db, "UPDATE image_record SET deletedAt = NULL WHERE id = ? AND deletedAt IS NOT NULL",
            ids.images, std::nullopt);
        if (!images) {
            return StoreError{"Could not put back: " + images.error()};
        }
        return int(tabs->size() + images->size());
    });
}

// Both lists come from a single read, so a row moved meanwhile cannot make them disagree.
StoreResult<DatabaseManager::TrashContents> DatabaseManager::trash() {
    return pool_->read([&](sqlite3* db) -> StoreResult<TrashContents> {
        // No limit: the count is bound only to be non-negative.
        auto tabs = list(db,
                         "SELECT * FROM tab_record WHERE deletedAt IS NOT NULL "
                         "ORDER BY deletedAt DESC, id DESC LIMIT ?",
                         std::numeric_limits<int>::max(), &tabFrom);
        if (!tabs) {
            return StoreError{tabs.error()};
        }
        auto images = list(db,
                           "SELECT * FROM image_record WHERE deletedAt IS NOT NULL "
                           "ORDER BY deletedAt DESC, id DESC LIMIT ?",
                           std::numeric_limits<int>::max(), &imageFrom);
        if (!images) {
            return StoreError{images.error()};
        }
        return TrashContents{std::move(tabs).value(), std::move(images).value()};
    });
}

StoreResult<int64_t> DatabaseManager::trashCount() {
    return pool_->read([&](sqlite3* db) -> StoreResult<int64_t> {
        SqliteStatement count(db,
                              "SELECT (SELECT COUNT(*) FROM tab_record WHERE deletedAt IS NOT "
                              "NULL) + (SELECT COUNT(*) FROM image_record WHERE deletedAt IS "
                              "NOT NULL)");
        // A SELECT of bare counts gives exactly one row even for empty tables, so no row means
        // failure, not an empty trash.
        if (count.step() != SQLITE_ROW) {
            return StoreError{errorMessageOf(db)};
        }
        return count.int64At(0);
    });
}

StoreResult<DatabaseManager::Purged> DatabaseManager::purgeTrash(
    std::optional<Moment> deletedBefore) {
    // Without an edge everything in the trash goes: every stored date text sorts before "~".
    const std::string edge = deletedBefore ? formatDateText(*deletedBefore) : std::string("~");
    // Filled inside the transaction but used only after it succeeded: when the write fails, the
    // function returns before touching a file.
    std::vector<std::filesystem::path> files;
    StoreResult<int> purged = pool_->write([&](sqlite3* db) -> StoreResult<int> {
        std::vector<std::string> storedPaths;
        {
            // The paths have to be collected before the DELETE, which takes them away with the
            // rows. The block ends this statement before the deletes begin.
            SqliteStatement going(db,
                                  "SELECT storedPath FROM image_record "
                                  "WHERE deletedAt IS NOT NULL AND deletedAt < ?");
            // The comparison is strict: a row deleted exactly at the edge stays.
            if (!going.bind(1, edge)) {
                return StoreError{errorMessageOf(db)};
            }
            int step;
            while ((step = going.step()) == SQLITE_ROW) {
                storedPaths.push_back(going.textAt(0));
            }
            if (step != SQLITE_DONE) {
                return StoreError{errorMessageOf(db)};
            }
        }
        int rows = 0;
        for (const char* sql : {"DELETE FROM tab_record WHERE deletedAt IS NOT NULL AND "
                                "deletedAt < ?",
                                "DELETE FROM image_record WHERE deletedAt IS NOT NULL AND "
                                "deletedAt < ?"}) {
            SqliteStatement remove(db, sql);
            if (!remove.bind(1, edge) || !remove.run()) {
                return StoreError{errorMessageOf(db)};
            }
            // sqlite3_changes tells only of the latest statement, so it is added up after each
            // DELETE.
            rows += sqlite3_changes(db);
        }
        // A file still named by a row that stays (listed or in the trash) is not ours to take.
        SqliteStatement named(db, "SELECT 1 FROM image_record WHERE storedPath = ? LIMIT 1");
        for (const std::string& storedPath : storedPaths) {
            named.reset();
            if (!named.bind(1, storedPath)) {
                return StoreError{errorMessageOf(db)};
            }
            const int step = named.step();
            // No row names the path any more. SQLITE_ROW means one still does, and the file is
            // passed over without an error.
            if (step == SQLITE_DONE) {
                // storedFile looks at nothing but storedPath, so a bare record will do. For a path
                // leading out of the data directory it gives nothing: the row is purged and no
                // file is touched.
                ImageRecord image;
                image.storedPath = storedPath;
                if (auto file = storedFile(image)) {
                    files.push_back(*file);
                }
            } else if (step != SQLITE_ROW) {
                return StoreError{errorMessageOf(db)};
            }
        }
        return rows;
    });
    if (!purged) {
        return StoreError{"Could not empty the trash: " + purged.error()};
    }
    // The rows are gone for good now; a file that will not go is left behind, never a row
    // that names nothing.
    Purged result;
    result.rows = purged.value();
    for (const std::filesystem::path& file : files) {
        std::error_code error;
        std::filesystem::remove(file, error);
        // remove() on a missing file returns false without an error. So a file already gone, or
        // listed twice because two purged rows named it, is not reported as left.
        if (error) {
            result.filesLeft.push_back(file);
        }
    }
    return result;
}

std::optional<std::filesystem::path> DatabaseManager::storedFile(const ImageRecord& image) const {
    // Normalizing works on the text alone, so the file need not exist. It folds inner steps:
    // "Images/../../x" becomes "../x", and in a relative path any ".." that remains stands at the
    // front, so testing the first component is enough.
    const std::filesystem::path relative =
        std::filesystem::path(image.storedPath).lexically_normal();
    // The empty tests come first because *begin() on an empty path is not allowed. Absolute paths
    // and those with a root name (a Windows drive, as in "C:x") are refused because joining them
    // with "/" could replace dataDir_ instead of extending it.
    if (image.storedPath.empty() || relative.empty() || relative.is_absolute() ||
        relative.has_root_name() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return dataDir_ / relative;
}

StoreResult<TabRecord> DatabaseManager::saveDroppedLink(
    const std::string& url, const std::string& title, const std::string& domain,
    const std::optional<std::string>& faviconURL, Moment now) {
    TabRecord tab;
    tab.url = url;
    tab.title = title;
    tab.domain = domain;
    tab.faviconURL = faviconURL;
    tab.savedAt = now;
    tab.sourceBrowser = "drop";
    tab.wasBatchSaved = false;
    // The bridge's rule and its one transaction: joined, inserted and counted, or nothing.
    return pool_->write([&](sqlite3* db) -> StoreResult<TabRecord> {
        std::string error;
        std::optional<TabRecord> saved = saveTabWithSessionRule(db, tab, &error);
        if (!saved) {
            return StoreError{"Could not save the tab: " + error};
        }
        // The record as the session rule gave it back, not `tab` with an id added as insert()
        // does.
        return *saved;
    });
}

StoreResult<ImageRecord> DatabaseManager::saveDroppedImage(const std::filesystem::path& file,
                                                           const ThumbnailMaker& makeThumbnail,
                                                           Moment now) {
    StoreResult<std::filesystem::path> folder = imagesDir();
    if (!folder) {
        return StoreError{folder.error()};
    }
    const std::string uuid =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    // extension() keeps the dot: "photo.JPG" gives ".JPG" and so "JPG", its case unchanged. A name
    // without an extension gives "", one that ends in a dot gives ".", and both fall back to
    // "png".
    std::string ext = file.extension().string();
    ext = ext.size() > 1 ? ext.substr(1) : "png";
    const std::string fileName = uuid + "." + ext;
    const std::filesystem::path destination = folder.value() / fileName;

    // Guarded before copying, so that a copy broken off half way goes too.
    CopyGuard copy(destination);
    std::error_code error;
    if (!std::filesystem::copy_file(file, destination, error)) {
        return StoreError{"Could not copy " + file.string() +
                          " into the images folder: " + error.message()};
    }
    // Measured on the copy, so the recorded size is that of the stored file even if the dropped
    // one changes afterwards.
    const std::uintmax_t size = std::filesystem::file_size(destination, error);
    if (error) {
        return StoreError{"Could not read the size of " + destination.string() + ": " +
                          error.message()};
    }

    ImageRecord image;
    image.uuid = uuid;
    // stem() takes off only the last extension: "cat.photo.png" is recorded as "cat.photo".
    image.originalFilename = file.stem().string();
    // Relative to the data directory and with a forward slash, the form storedFile joins to
    // dataDir_ again; the rows stay valid when the whole folder is moved.
    image.storedPath = std::string(kImagesFolderName) + "/" + fileName;
    image.fileSize = static_cast<int64_t>(size);
    image.createdAt = now;
    // Calling an empty std::function throws, hence the test. The thumbnail is made before
    // insert(), so a slow one does not hold up the database writer, and an image without a
    // thumbnail is still saved.
    image.thumbnailData = makeThumbnail ? makeThumbnail(destination) : std::nullopt;
    StoreResult<ImageRecord> saved = insert(image);
    // Only a stored row makes the copy permanent; on a failed insert the guard removes it as the
    // function returns.
    if (saved) {
        copy.keep();
    }
    return saved;
}

}  // namespace grubble
