#include "Schema.h"

namespace grubble {

const std::vector<Migration>& migrations() {
    static const std::vector<Migration> list = {
        {"v1",
         {R"(CREATE TABLE session_record (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    createdAt DATETIME NOT NULL,
    tabCount INTEGER NOT NULL DEFAULT 0
))",
          R"(CREATE TABLE tab_record (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    url TEXT NOT NULL,
    title TEXT NOT NULL,
    domain TEXT NOT NULL,
    faviconURL TEXT,
    savedAt DATETIME NOT NULL,
    sourceBrowser TEXT NOT NULL DEFAULT 'chrome',
    wasBatchSaved BOOLEAN NOT NULL DEFAULT 0,
    sessionId INTEGER REFERENCES session_record(id)
))"}},
        {"v2", {R"(CREATE TABLE image_record (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT NOT NULL,
    originalFilename TEXT NOT NULL,
    storedPath TEXT NOT NULL,
    fileSize INTEGER NOT NULL,
    createdAt DATETIME NOT NULL,
    thumbnailData BLOB
))"}},
        // Early builds stored dates as YYYY-MM-DDTHH:MM:SSZ, which neither sorts nor compares
        // with the current text; rewrite exactly that 20-character form.
        {"v3_normalize_savedAt",
         {"UPDATE tab_record SET savedAt = substr(savedAt, 1, 10) || ' ' || "
          "substr(savedAt, 12, 8) || '.000' WHERE savedAt LIKE '____-__-__T__:__:__Z'",
          "UPDATE session_record SET createdAt = substr(createdAt, 1, 10) || ' ' || "
          "substr(createdAt, 12, 8) || '.000' WHERE createdAt LIKE '____-__-__T__:__:__Z'"}},
        // The archive lists the newest rows and every feed looks up the latest tab: without
        // these both scan the whole table.
        {"v4_listing_indices",
         {"CREATE INDEX tab_record_savedAt_id ON tab_record (savedAt, id)",
          "CREATE INDEX image_record_createdAt_id ON image_record (createdAt, id)"}},
        // The trash: a deleted row keeps everything and only gains the moment it was deleted
        // (NULL while it is listed). The partial indices keep the trash's listing, its count
        // and the purge off the full tables.
        {"v5_trash",
         {"ALTER TABLE tab_record ADD COLUMN deletedAt DATETIME",
          "ALTER TABLE image_record ADD COLUMN deletedAt DATETIME",
          "CREATE INDEX tab_record_deletedAt ON tab_record (deletedAt) "
          "WHERE deletedAt IS NOT NULL",
          "CREATE INDEX image_record_deletedAt ON image_record (deletedAt) "
          "WHERE deletedAt IS NOT NULL"}},
    };
    return list;
}

}  // namespace grubble
