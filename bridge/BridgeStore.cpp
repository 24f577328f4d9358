#include "BridgeStore.h"

#include <system_error>

#include "DataDirectory.h"
#include "DateText.h"
#include "Records.h"
#include "SqliteStatement.h"

namespace grubble::bridge {

namespace {

constexpr const char* kInsertTab =
    "INSERT INTO tab_record\n"
    "    (url, title, domain, faviconURL, savedAt, sourceBrowser, wasBatchSaved, sessionId)\n"
    "VALUES (?, ?, ?, ?, ?, 'chrome', ?, ?)";

bool bindTab(SqliteStatement& insert, const TabInput& tab, bool batch,
             std::optional<int64_t> sessionId) {
    return insert.bind(1, tab.url) && insert.bind(2, tab.title) && insert.bind(3, tab.domain) &&
           insert.bind(4, tab.faviconURL) && insert.bind(5, formatDateText(nowMoment())) &&
           insert.bind(6, int64_t{batch ? 1 : 0}) && insert.bind(7, sessionId);
}

}  // namespace

bool isAlienAsleep(const std::filesystem::path& dataDir) {
    std::error_code error;
    return std::filesystem::exists(dataDir / kSleepMarkerFileName, error);
}

std::optional<int64_t> joinOrStartSession(sqlite3* db, int windowSeconds) {
    int64_t latestId = 0;
    std::optional<int64_t> latestSession;
    std::string latestSavedAt;
    {
        SqliteStatement latest(db,
                               "SELECT id, sessionId, savedAt FROM tab_record "
                               "ORDER BY savedAt DESC, id DESC LIMIT 1");
        if (latest.step() != SQLITE_ROW) {
            return std::nullopt;
        }
        latestId = latest.int64At(0);
        if (!latest.isNull(1)) {
            latestSession = latest.int64At(1);
        }
        latestSavedAt = latest.textAt(2);
    }
    {
        // Both sides are UTC text of fixed shape, so comparing them as text compares moments.
        SqliteStatement within(db, "SELECT ? >= datetime('now', ?)");
        within.bind(1, latestSavedAt);
        within.bind(2, sessionWindowModifier(windowSeconds));
        if (within.step() != SQLITE_ROW || within.isNull(0) || within.int64At(0) != 1) {
            return std::nullopt;
        }
    }
    if (latestSession) {
        return latestSession;
    }
    const int64_t newId = insertNewSession(db);
    if (newId < 1) {
        return std::nullopt;
    }
    SqliteStatement adopt(db,
                          "UPDATE tab_record SET sessionId = ?, wasBatchSaved = wasBatchSaved "
                          "WHERE id = ?");
    if (adopt.prepared()) {
        adopt.bind(1, newId);
        adopt.bind(2, latestId);
        adopt.run();
    }
    // The session starts with the lone tab it just took over.
    bumpSessionTabCount(db, newId, 1);
    return newId;
}

int64_t insertNewSession(sqlite3* db) {
    SqliteStatement insert(db, "INSERT INTO session_record (createdAt, tabCount) VALUES (?, 0)");
    if (!insert.bind(1, formatDateText(nowMoment())) || !insert.run()) {
        return 0;
    }
    return sqlite3_last_insert_rowid(db);
}

void bumpSessionTabCount(sqlite3* db, int64_t sessionId, int64_t by) {
    if (sessionId < 1 || by < 1) {
        return;
    }
    SqliteStatement bump(db, "UPDATE session_record SET tabCount = tabCount + ? WHERE id = ?");
    bump.bind(1, by);
    bump.bind(2, sessionId);
    bump.run();
}

std::optional<int64_t> saveOneTab(sqlite3* db, const TabInput& tab) {
    // Taken at once, so the session rule's read and its writes see one state.
    SqliteTransaction transaction(db, "BEGIN IMMEDIATE");
    if (!transaction.open()) {
        return std::nullopt;
    }
    const std::optional<int64_t> sessionId = joinOrStartSession(db, kSessionWindowSeconds);
    int64_t rowId = 0;
    {
        SqliteStatement insert(db, kInsertTab);
        if (!bindTab(insert, tab, false, sessionId) || !insert.run()) {
            return std::nullopt;
        }
        rowId = sqlite3_last_insert_rowid(db);
    }
    if (sessionId) {
        bumpSessionTabCount(db, *sessionId, 1);
    }
    if (!transaction.commit()) {
        return std::nullopt;
    }
    return rowId;
}

BatchResult saveBatch(sqlite3* db, const std::vector<std::optional<TabInput>>& entries) {
    // Taken at once, so the session rule's read and its writes see one state.
    SqliteTransaction transaction(db, "BEGIN IMMEDIATE");
    if (!transaction.open()) {
        return {};
    }
    BatchResult result;
    result.sessionId = joinOrStartSession(db, kSessionWindowSeconds).value_or(0);
    if (result.sessionId == 0) {
        result.sessionId = insertNewSession(db);
    }
    // Without a session row the tabs stand alone: a 0 would point at a session that never was.
    const std::optional<int64_t> rowSession =
        result.sessionId > 0 ? std::optional(result.sessionId) : std::nullopt;

    SqliteStatement insert(db, kInsertTab);
    for (const auto& entry : entries) {
        if (!entry || !insert.prepared()) {
            continue;
        }
        if (bindTab(insert, *entry, true, rowSession) && insert.run()) {
            ++result.savedCount;
        }
        insert.reset();
        if (transaction.lost()) {
            return {};
        }
    }
    bumpSessionTabCount(db, result.sessionId, result.savedCount);
    if (!transaction.commit()) {
        return {};
    }
    return result;
}

}  // namespace grubble::bridge
