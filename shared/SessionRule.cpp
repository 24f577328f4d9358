#include "shared/SessionRule.h"

#include "shared/SqliteStatement.h"

namespace grubble {

namespace {

bool fail(sqlite3* db, std::string* error) {
    if (error) {
        *error = sqlite3_errmsg(db);
    }
    return false;
}

}  // namespace

namespace {

SessionChoice decide(sqlite3* db, Moment now, int windowSeconds) {
    SessionChoice choice;
    // The window's edge as date text: fixed-width UTC text to the millisecond compares as the
    // moments do, so a tab exactly `windowSeconds` old joins and one a millisecond older does
    // not.
    const std::string edge = formatDateText(now - std::chrono::seconds(windowSeconds));
    SqliteStatement latest(db,
                           "SELECT id, sessionId, savedAt >= ? AS within FROM tab_record "
                           "ORDER BY savedAt DESC, id DESC LIMIT 1");
    if (!latest.bind(1, edge)) {
        choice.error = sqlite3_errmsg(db);
        return choice;
    }
    const int step = latest.step();
    if (step == SQLITE_DONE) {
        choice.ok = true;  // the first tab ever stands alone
        return choice;
    }
    if (step != SQLITE_ROW) {
        choice.error = sqlite3_errmsg(db);
        return choice;
    }
    LastTab last;
    last.id = latest.int64At(0);
    if (!latest.isNull(1)) {
        last.sessionId = latest.int64At(1);
    }
    last.within = latest.isNull(2) ? 0 : latest.int64At(2);
    if (last.within != 1) {
        choice.ok = true;
        return choice;
    }
    if (last.sessionId) {
        choice.ok = true;
        choice.sessionId = last.sessionId;
        return choice;
    }
    // The lone latest tab and the newcomer start a session together: it counts the lone tab
    // now, the newcomer when it is saved.
    const std::optional<int64_t> started = startSession(db, now, 1, &choice.error);
    if (!started) {
        return choice;
    }
    SqliteStatement adopt(db, "UPDATE tab_record SET sessionId = ? WHERE id = ?");
    if (!adopt.bind(1, *started) || !adopt.bind(2, last.id) || !adopt.run()) {
        choice.error = sqlite3_errmsg(db);
        return choice;
    }
    choice.ok = true;
    choice.sessionId = started;
    return choice;
}

}  // namespace

SessionChoice joinOrStartSession(sqlite3* db, Moment now, int windowSeconds) {
    // All of it or none of it: a session started for a lone tab that then could not be moved
    // into it would count a tab it does not hold.
    if (!execute(db, "SAVEPOINT session_rule")) {
        return {false, std::nullopt, sqlite3_errmsg(db)};
    }
    SessionChoice choice = decide(db, now, windowSeconds);
    if (!choice.ok) {
        execute(db, "ROLLBACK TO session_rule");
    }
    execute(db, "RELEASE session_rule");
    return choice;
}

std::optional<int64_t> startSession(sqlite3* db, Moment now, int64_t tabCount, std::string* error) {
    SqliteStatement insert(db, "INSERT INTO session_record (createdAt, tabCount) VALUES (?, ?)");
    if (!insert.bind(1, formatDateText(now)) || !insert.bind(2, tabCount) || !insert.run()) {
        fail(db, error);
        return std::nullopt;
    }
    return sqlite3_last_insert_rowid(db);
}

bool countInSession(sqlite3* db, int64_t sessionId, int64_t by, std::string* error) {
    SqliteStatement bump(db, "UPDATE session_record SET tabCount = tabCount + ? WHERE id = ?");
    if (!bump.bind(1, by) || !bump.bind(2, sessionId) || !bump.run()) {
        return fail(db, error);
    }
    return true;
}

std::optional<int64_t> insertTabRow(sqlite3* db, const TabRecord& tab, std::string* error) {
    return TabRowInserter(db).insert(tab, error);
}

TabRowInserter::TabRowInserter(sqlite3* db)
    : db_(db),
      // A NULL id lets SQLite choose the row id.
      statement_(std::make_unique<SqliteStatement>(
          db,
          "INSERT INTO tab_record (id, url, title, domain, faviconURL, "
          "savedAt, sourceBrowser, wasBatchSaved, sessionId) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")) {}

TabRowInserter::~TabRowInserter() = default;

std::optional<int64_t> TabRowInserter::insert(const TabRecord& tab, std::string* error) {
    SqliteStatement& insert = *statement_;
    insert.reset();
    const bool done =
        insert.bind(1, tab.id) && insert.bind(2, tab.url) && insert.bind(3, tab.title) &&
        insert.bind(4, tab.domain) && insert.bind(5, tab.faviconURL) &&
        insert.bind(6, formatDateText(tab.savedAt)) && insert.bind(7, tab.sourceBrowser) &&
        insert.bind(8, int64_t{tab.wasBatchSaved ? 1 : 0}) && insert.bind(9, tab.sessionId) &&
        insert.run();
    if (!done) {
        fail(db_, error);
        return std::nullopt;
    }
    return sqlite3_last_insert_rowid(db_);
}

std::optional<TabRecord> saveTabWithSessionRule(sqlite3* db, TabRecord tab, std::string* error) {
    // Session trouble never costs the user the tab: it is then stored on its own.
    const SessionChoice choice = joinOrStartSession(db, tab.savedAt);
    tab.sessionId = choice.ok ? choice.sessionId : std::nullopt;
    const std::optional<int64_t> id = insertTabRow(db, tab, error);
    if (!id) {
        return std::nullopt;
    }
    tab.id = id;
    // A count that lags by one is not worth losing a tab that is already in.
    if (tab.sessionId) {
        countInSession(db, *tab.sessionId, 1);
    }
    return tab;
}

}  // namespace grubble
