#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace grubble::bridge {

// How long a save waits for the app's writer to let go of the database before it fails. The
// app's writes are short; the extension gives up on a reply only after 15 s.
inline constexpr int kBusyTimeoutMilliseconds = 1000;

// One tab as the extension describes it.
struct TabInput {
    std::string url;
    std::string title;
    std::string domain;
    std::optional<std::string> faviconURL;
};

// The alien sleeps while its marker file exists; feeds are refused then.
bool isAlienAsleep(const std::filesystem::path& dataDir);

// The session a new tab should carry: the latest tab's when it is at most `windowSeconds` old.
// A lone latest tab is first moved into a new session. Nothing on any failure.
std::optional<int64_t> joinOrStartSession(sqlite3* db, int windowSeconds);

// Inserts an empty session created now; its id, or 0 when no row could be inserted.
int64_t insertNewSession(sqlite3* db);

// Adds `by` to the session's tab count; ignores ids and amounts below 1, and failures.
void bumpSessionTabCount(sqlite3* db, int64_t sessionId, int64_t by);

// Stores one tab with the session rule, all in one transaction so a failure leaves no trace.
// The new row id, or nothing when the tab could not be stored.
std::optional<int64_t> saveOneTab(sqlite3* db, const TabInput& tab);

struct BatchResult {
    int64_t savedCount = 0;
    int64_t sessionId = 0;
};

// Stores a whole window's tabs under one session in one transaction: a bridge killed half-way
// leaves nothing the extension was never told about. Entries that are empty (invalid) or fail
// to insert are skipped; the result counts exactly what was committed.
BatchResult saveBatch(sqlite3* db, const std::vector<std::optional<TabInput>>& entries);

}  // namespace grubble::bridge
