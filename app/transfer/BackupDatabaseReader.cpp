/*
 * Turns a SQLite backup into an ImportBatch without writing to it. BackupDatabaseReader::read
 * turns away paths that are missing, folders or empty, then openReadOnly opens a connection,
 * restricts it and runs a probe query, with a second attempt in immutable mode for some failures.
 * readDatabase takes over that connection: it checks integrity, loads session dates into a map,
 * walks the tabs with that map at hand, and reads the images last. A failure at any of these
 * stages returns an error in place of the batch, so a partly read backup is not passed on.
 */
#include "transfer/BackupDatabaseReader.h"

#include <sqlite3.h>

#include <memory>
#include <system_error>

#include "shared/Records.h"
#include "shared/SqliteStatement.h"
#include "transfer/ImportReasons.h"
#include "transfer/ReaderText.h"

namespace grubble {

namespace {

using namespace reader;

constexpr int kBusyTimeoutMilliseconds = 5000;

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// A `file:` URI for `path`: '%', '?' and '#' (and anything unusual) percent-encoded so the
// name is taken as written.
std::string fileUri(const std::filesystem::path& path, bool immutable) {
    // A space (0x20) becomes "%20" and '?' (0x3F) becomes "%3F": the high four bits pick the first
    // digit, the low four the second. The cast to unsigned char matters because a plain char may
    // be negative for bytes from 0x80 up, and would then index outside the table.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path.string()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0xF];
        }
    }
    // These parameters are appended after the encoding loop, so their '?' and '&' keep their
    // meaning in the URI. With immutable=1 SQLite takes the file as unchanging and skips locking
    // and change detection.
    uri += immutable ? "?mode=ro&immutable=1" : "?mode=ro";
    return uri;
}

// Opens the file read-only and reads its schema once, which is where a file that is no
// database, or one that cannot be read in place, shows itself.
StoreResult<Database> openReadOnly(const std::filesystem::path& path, bool immutable) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(fileUri(path, immutable).c_str(), &raw,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // SQLite usually hands back a handle even when opening fails, and it must still be closed.
    // Taking ownership before the check covers that path and keeps the handle alive for
    // errorMessageOf.
    Database db(raw);
    if (opened != SQLITE_OK) {
        return StoreError{
            import_reasons::framed(import_reasons::kUnopenable, errorMessageOf(db.get()))};
    }
    // Set before the probe, the first statement to read the file, so that a lock held by another
    // connection is waited on for up to five seconds before it counts as a failure.
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMilliseconds);
    // A file from anywhere: its schema runs nothing of ours (no views, no triggers, no
    // functions it names), and damage is caught as it is read.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_exec(db.get(), "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
    SqliteStatement probe(db.get(), "SELECT count(*) FROM sqlite_master");
    const int code = probe.prepared() ? probe.step() : sqlite3_errcode(db.get());
    if (code == SQLITE_ROW) {
        return db;
    }
    // The low byte of an extended result code is its primary code: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xFF gives 11, SQLITE_CORRUPT. Both forms therefore reach the right branch below.
    const int primary = code & 0xFF;
    if (primary == SQLITE_NOTADB) {
        return StoreError{import_reasons::kNotDatabase};
    }
    if (primary == SQLITE_CORRUPT) {
        return damaged(errorMessageOf(db.get()));
    }
    return StoreError{
        import_reasons::framed(import_reasons::kUnopenable, errorMessageOf(db.get()))};
}

bool hasTable(sqlite3* db, const char* table) {
    SqliteStatement statement(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    statement.bind(1, table);
    return statement.step() == SQLITE_ROW;
}

bool hasColumn(sqlite3* db, const char* table, const char* column) {
    SqliteStatement statement(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    statement.bind(1, table);
    statement.bind(2, column);
    return statement.step() == SQLITE_ROW;
}

// Dates as the app stores them; a file from before the dates were normalised may still hold
// "YYYY-MM-DDTHH:MM:SSZ".
std::optional<Moment> dateAt(const SqliteStatement& row, int column) {
    // Both a NULL and a text that parseLooseDate cannot read come out as nullopt; the caller
    // decides whether that is acceptable.
    return row.isNull(column) ? std::nullopt : parseLooseDate(row.textAt(column));
}

// Expects a connection prepared by openReadOnly. `folder` is the base against which the images'
// relative paths are resolved.
StoreResult<ImportBatch> readDatabase(sqlite3* db, const std::filesystem::path& folder) {
    // The argument 1 stops the check at the first problem, which is enough for the message. An
    // intact database gives a single row reading "ok".
    SqliteStatement check(db, "PRAGMA quick_check(1)");
    if (check.step() != SQLITE_ROW) {
        return damaged(errorMessageOf(db));
    }
    if (const std::string verdict = check.textAt(0); verdict != "ok") {
        return damaged("it fails its integrity check (" + verdict + ")");
    }
    // A sound SQLite file without the tab table is still not a backup, so it gets the same reason
    // as a file that is no database.
    if (!hasTable(db, kTabTable)) {
        return StoreError{import_reasons::kNotDatabase};
    }

    // Session dates by id, gathered before the tabs so that each tab's session can be looked up in
    // memory. A session whose date is NULL or unreadable is kept with nullopt.
    std::unordered_map<int64_t, std::optional<Moment>> sessionCreated;
    if (hasTable(db, kSessionTable)) {
        SqliteStatement sessions(db, "SELECT id, createdAt FROM session_record");
        int code;
        while ((code = sessions.step()) == SQLITE_ROW) {
            sessionCreated.emplace(sessions.int64At(0), dateAt(sessions, 1));
        }
        if (code != SQLITE_DONE) {
            return damaged(errorMessageOf(db));
        }
    }

    // The filter is added only where the column exists, since naming an absent column would make
    // the statement fail to prepare. Rows with a deletedAt are left out; without the column, all
    // rows are listed.
    const bool tabTrash = hasColumn(db, kTabTable, "deletedAt");
    SqliteStatement tabs(
        db, std::string("SELECT url, title, domain, faviconURL, savedAt, "
                        "sourceBrowser, wasBatchSaved, sessionId FROM tab_record") +
                (tabTrash ? " WHERE deletedAt IS NULL" : "") + " ORDER BY savedAt DESC, id DESC");
    if (!tabs.prepared()) {
        return damaged(errorMessageOf(db));
    }
    SessionGroups groups;
    int code;
    while ((code = tabs.step()) == SQLITE_ROW) {
        ImportTab tab;
        tab.url = tabs.textAt(0);
        if (tab.url.empty()) {
            continue;
        }
        tab.title = tabs.textAt(1);
        tab.domain = tabs.textAt(2);
        if (!tabs.isNull(3)) {
            tab.faviconURL = tabs.textAt(3);
        }
        tab.savedAt = dateAt(tabs, 4);
        tab.sourceBrowser = tabs.textAt(5);
        tab.wasBatchSaved = tabs.int64At(6) != 0;
        // A NULL sessionId marks a tab that belongs to no session. The value has to be tested for
        // NULL first, because SQLite reads NULL as the integer 0.
        if (tabs.isNull(7)) {
            groups.addLone(std::move(tab));
            continue;
        }
        const int64_t sessionId = tabs.int64At(7);
        ImportGroup& session = groups.session(std::to_string(sessionId));
        // A sessionId with no row in the session table still groups its tabs; only the creation
        // date is not filled in.
        if (const auto created = sessionCreated.find(sessionId); created != sessionCreated.end()) {
            session.sessionCreatedAt = created->second;
        }
        session.tabs.push_back(std::move(tab));
    }
    // The loop ends on any code other than SQLITE_ROW, so only SQLITE_DONE proves that the last
    // row was reached. Without this test a read error would pass for a shorter list.
    if (code != SQLITE_DONE) {
        return damaged(errorMessageOf(db));
    }

    ImportBatch batch;
    batch.groups = groups.take();
    // The image table is optional: without it the batch holds the tabs alone.
    if (!hasTable(db, kImageTable)) {
        return batch;
    }
    const bool imageTrash = hasColumn(db, kImageTable, "deletedAt");
    SqliteStatement images(db, std::string("SELECT uuid, originalFilename, storedPath, fileSize, "
                                           "createdAt, thumbnailData FROM image_record") +
                                   (imageTrash ? " WHERE deletedAt IS NULL" : "") +
                                   " ORDER BY createdAt DESC, id DESC");
    if (!images.prepared()) {
        return damaged(errorMessageOf(db));
    }
    while ((code = images.step()) == SQLITE_ROW) {
        ImportImage image;
        image.uuid = images.textAt(0);
        image.originalFilename = images.textAt(1);
        // Joining an absolute path with operator/ would discard `folder`, and ".." could climb out
        // of it, so staysInside is asked first. An image whose path it rejects stays in the batch
        // with `file` not set.
        if (const std::filesystem::path stored(images.textAt(2)); staysInside(stored)) {
            image.file = folder / stored;
        }
        image.fileSize = images.int64At(3);
        const auto createdAt = dateAt(images, 4);
        // Unlike a tab's savedAt, which may stay empty, an image's date is required, and one
        // unreadable value fails the whole import.
        if (!createdAt) {
            return damaged("an image has no valid createdAt");
        }
        image.createdAt = *createdAt;
        if (!images.isNull(5)) {
            image.thumbnailData = images.blobAt(5);
        }
        batch.images.push_back(std::move(image));
    }
    if (code != SQLITE_DONE) {
        return damaged(errorMessageOf(db));
    }
    return batch;
}

}  // namespace

StoreResult<ImportBatch> BackupDatabaseReader::read(const ImportSource& source) const {
    std::error_code error;
    const auto status = std::filesystem::status(source.path, error);
    if (!std::filesystem::exists(status)) {
        return StoreError{import_reasons::kMissing};
    }
    if (std::filesystem::is_directory(status)) {
        return StoreError{import_reasons::kFolder};
    }
    // SQLite accepts a zero-length file as a valid empty database, so this case is caught here to
    // give the user a more exact reason than a missing table would.
    if (std::filesystem::is_regular_file(status) &&
        std::filesystem::file_size(source.path, error) == 0 && !error) {
        return StoreError{import_reasons::kEmpty};
    }
    auto db = openReadOnly(source.path, false);
    // Only errors in which detailOf finds a kUnopenable detail lead to the second attempt; others
    // are returned as they are.
    if (!db && import_reasons::detailOf(db.error(), import_reasons::kUnopenable)) {
        // A database in WAL mode cannot be read in a folder where its -shm cannot be made; a
        // backup is never written again, so it can be read as it lies.
        db = openReadOnly(source.path, true);
    }
    if (!db) {
        return StoreError{db.error()};
    }
    return readDatabase(db->get(), source.path.parent_path());
}

}  // namespace grubble
