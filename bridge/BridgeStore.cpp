#include "bridge/BridgeStore.h"

#include <system_error>

#include "shared/DataDirectory.h"
#include "shared/DateText.h"
#include "shared/Records.h"
#include "shared/SessionRule.h"
#include "shared/SqliteStatement.h"

namespace grubble::bridge {

namespace {

TabRecord recordOf(const TabInput& tab, Moment now, bool batch, std::string_view sourceBrowser) {
    TabRecord record;
    record.url = tab.url;
    record.title = tab.title;
    record.domain = tab.domain;
    record.faviconURL = tab.faviconURL;
    record.savedAt = now;
    record.sourceBrowser = sourceBrowser;
    record.wasBatchSaved = batch;
    return record;
}

}  // namespace

bool isAlienAsleep(const std::filesystem::path& dataDir) {
    std::error_code error;
    return std::filesystem::exists(dataDir / kSleepMarkerFileName, error);
}

sqlite3* openDatabase(const std::filesystem::path& dataDir) {
    makePrivateDirectory(dataDir);  // a failure shows up as the database failing to open
    sqlite3* db = nullptr;
    const std::string path = (dataDir / kDatabaseFileName).string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // The app writes the same file (drops, deletes): a feed waits out its short write instead of
    // failing at once.
    sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
    return db;
}

std::optional<int64_t> saveOneTab(sqlite3* db, const TabInput& tab, Moment now,
                                  std::string_view sourceBrowser) {
    // Taken at once, so the session rule's read and its writes see one state.
    SqliteTransaction transaction(db, "BEGIN IMMEDIATE");
    if (!transaction.open()) {
        return std::nullopt;
    }
    const std::optional<TabRecord> saved =
        saveTabWithSessionRule(db, recordOf(tab, now, false, sourceBrowser));
    if (!saved || !transaction.commit()) {
        return std::nullopt;
    }
    return saved->id;
}

BatchResult saveBatch(sqlite3* db, const std::vector<std::optional<TabInput>>& entries, Moment now,
                      std::string_view sourceBrowser) {
    // Taken at once, so the session rule's read and its writes see one state.
    SqliteTransaction transaction(db, "BEGIN IMMEDIATE");
    if (!transaction.open()) {
        return {};
    }
    // A batch always gets a session: the latest one when the rule joins it, else its own. When
    // neither can be had the tabs are stored on their own rather than lost.
    const SessionChoice choice = joinOrStartSession(db, now);
    const std::optional<int64_t> sessionId =
        choice.sessionId ? choice.sessionId : startSession(db, now, 0);
    BatchResult result;
    result.sessionId = sessionId.value_or(0);
    for (const auto& entry : entries) {
        if (!entry) {
            continue;
        }
        TabRecord record = recordOf(*entry, now, true, sourceBrowser);
        record.sessionId = sessionId;
        if (insertTabRow(db, record)) {
            ++result.savedCount;
        }
        if (transaction.lost()) {
            return {};
        }
    }
    if (sessionId && result.savedCount > 0) {
        countInSession(db, *sessionId, result.savedCount);
    }
    if (!transaction.commit()) {
        return {};
    }
    return result;
}

}  // namespace grubble::bridge
