#include "shared/Schema.h"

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
        // Search: each tab's title, domain and URL folded for comparison (the app fills it;
        // the bridge never touches it), and a trigram index over that text so "contains" does
        // not read the whole archive. The index keeps no copy of the text (external content),
        // no positions (detail=none: candidates are checked against the folded row, and the
        // index stays near the size of the text; with positions it was 2.5 times larger) and
        // no case folding of its own (the text is folded already). A purged tab leaves both;
        // nothing fires on insert or update, so the bridge's feeds cost what they did.
        {"v6_search",
         {"CREATE TABLE tab_search (id INTEGER PRIMARY KEY, title TEXT NOT NULL, "
          "domain TEXT NOT NULL, url TEXT NOT NULL)",
          "CREATE VIRTUAL TABLE tab_search_index USING fts5(title, domain, url, "
          "content='tab_search', content_rowid='id', tokenize='trigram case_sensitive 1', "
          "detail=none, columnsize=0)",
          R"(CREATE TRIGGER tab_record_unindex AFTER DELETE ON tab_record BEGIN
    INSERT INTO tab_search_index (tab_search_index, rowid, title, domain, url)
        SELECT 'delete', id, title, domain, url FROM tab_search WHERE id = old.id;
    DELETE FROM tab_search WHERE id = old.id;
END)"}},
    };
    return list;
}

}  // namespace grubble
