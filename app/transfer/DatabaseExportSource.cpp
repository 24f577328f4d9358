/*
 * Turns SQL queries over the archive database into the row streams that the writers consume. Each
 * walk hands its query and a row converter to eachRow(), which steps the statement and stops on
 * the last row, on a false from the visitor or on an error. Rows are converted one at a time, so
 * memory use does not grow with the archive. Image paths are resolved separately, against the data
 * directory.
 */
#include "transfer/DatabaseExportSource.h"

#include <string>
#include <string_view>
#include <utility>

#include "shared/SqliteStatement.h"
#include "store/RecordRows.h"

namespace grubble {

namespace {

// SQLite keeps the message of the connection's most recent call, so this must run before anything
// else uses `db`.
StoreError readError(sqlite3* db) {
    return StoreError{std::string("cannot read the archive: ") + sqlite3_errmsg(db)};
}

// Steps through `sql`, handing each row to `row` until it returns false or an error.
template <typename Row>
StoreStatus eachRow(sqlite3* db, std::string_view sql, Row&& row) {
    SqliteStatement statement(db, sql);
    if (!statement.prepared()) {
        return readError(db);
    }
    for (;;) {
        const int step = statement.step();
        if (step == SQLITE_DONE) {
            return {};
        }
        if (step != SQLITE_ROW) {
            return readError(db);
        }
        StoreResult<bool> more = row(statement);
        // A row that cannot be converted ends the whole walk with an error rather than being
        // skipped, so an export never silently lacks a row.
        if (!more) {
            return StoreError{"cannot read the archive: " + more.error()};
        }
        // Stopping early at the visitor's wish counts as success; a visitor that stopped because
        // of a failure has to report it itself.
        if (!more.value()) {
            return {};
        }
    }
}

// The date text, or the ISO form early builds wrote ("…T…Z", maybe without milliseconds).
std::optional<Moment> sessionDate(std::string text) {
    if (auto moment = parseDateText(text)) {
        return moment;
    }
    // For example, "2024-01-02T03:04:05Z" gets a space at index 10, loses its Z, is then 19
    // characters long and gains ".000", giving "2024-01-02 03:04:05.000". A text that already has
    // milliseconds is longer than 19 and keeps them.
    if (text.size() > 10 && text[10] == 'T') {
        text[10] = ' ';
    }
    if (!text.empty() && text.back() == 'Z') {
        text.pop_back();
    }
    if (text.size() == 19) {
        text += ".000";
    }
    return parseDateText(text);
}

}  // namespace

DatabaseExportSource::DatabaseExportSource(sqlite3* db, std::filesystem::path dataDirectory)
    : db_(db), dataDirectory_(std::move(dataDirectory)) {}

StoreStatus DatabaseExportSource::forEachTab(const std::function<bool(const TabRecord&)>& visit) {
    // Walks the (savedAt, id) index backwards: no sort, so no copy of the table.
    return eachRow(db_,
                   "SELECT * FROM tab_record WHERE deletedAt IS NULL "
                   "ORDER BY savedAt DESC, id DESC",
                   [&](const SqliteStatement& row) -> StoreResult<bool> {
                       StoreResult<TabRecord> tab = tabFrom(row);
                       if (!tab) {
                           return StoreError{tab.error()};
                       }
                       return visit(tab.value());
                   });
}

// The IN test yields a session once however many listed tabs it has, and leaves out sessions whose
// tabs are all deleted. `tabCount` is the stored column, not a count of the tabs still listed.
StoreStatus DatabaseExportSource::forEachSession(
    const std::function<bool(const SessionRecord&)>& visit) {
    // Sorted by SQLite: sessions are far fewer than tabs, and a large sort spills to disk.
    return eachRow(db_,
                   "SELECT id, createdAt, tabCount FROM session_record WHERE id IN "
                   "(SELECT sessionId FROM tab_record WHERE deletedAt IS NULL) "
                   "ORDER BY createdAt, id",
                   [&](const SqliteStatement& row) -> StoreResult<bool> {
                       SessionRecord session;
                       // The column numbers follow the order of the SELECT list above: id,
                       // createdAt, tabCount.
                       session.id = row.int64At(0);
                       const std::string created = row.textAt(1);
                       const auto moment = sessionDate(created);
                       if (!moment) {
                           return StoreError{"a row of session_record has unreadable createdAt \"" +
                                             created + "\""};
                       }
                       session.createdAt = *moment;
                       session.tabCount = row.int64At(2);
                       return visit(session);
                   });
}

StoreStatus DatabaseExportSource::forEachImage(
    const std::function<bool(const ImageRecord&)>& visit) {
    return eachRow(db_,
                   "SELECT * FROM image_record WHERE deletedAt IS NULL "
                   "ORDER BY createdAt DESC, id DESC",
                   [&](const SqliteStatement& row) -> StoreResult<bool> {
                       StoreResult<ImageRecord> image = imageFrom(row);
                       if (!image) {
                           return StoreError{image.error()};
                       }
                       return visit(image.value());
                   });
}

std::optional<std::filesystem::path> DatabaseExportSource::imageFile(
    const ImageRecord& image) const {
    // As the store finds it: relative to the data directory and never out of it.
    const std::filesystem::path relative =
        std::filesystem::path(image.storedPath).lexically_normal();
    // Normalizing first moves any surplus ".." to the front, so testing the first component is
    // enough: "images/../../x.png" becomes "../x.png" and is refused, while "images/../x.png"
    // becomes "x.png" and passes. The empty tests must come before begin() is dereferenced, as an
    // empty path has no first component.
    if (image.storedPath.empty() || relative.empty() || relative.is_absolute() ||
        relative.has_root_name() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return dataDirectory_ / relative;
}

}  // namespace grubble
