#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/SourceBrowser.h"
#include "shared/DateText.h"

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

// Opens the shared database in `dataDir`, making the directory first when it is missing (private
// to the user). Null when it cannot be opened.
sqlite3* openDatabase(const std::filesystem::path& dataDir);

// Stores one tab saved `now` with the session rule, all in one transaction so a failure leaves
// no trace. The new row id, or nothing when the tab could not be stored.
std::optional<int64_t> saveOneTab(sqlite3* db, const TabInput& tab, Moment now,
                                  std::string_view sourceBrowser = kChrome);

struct BatchResult {
    int64_t savedCount = 0;
    int64_t sessionId = 0;
};

// Stores a whole window's tabs under one session in one transaction: a bridge killed half-way
// leaves nothing the extension was never told about. Entries that are empty (invalid) or fail
// to insert are skipped; the result counts exactly what was committed.
BatchResult saveBatch(sqlite3* db, const std::vector<std::optional<TabInput>>& entries, Moment now,
                      std::string_view sourceBrowser = kChrome);

}  // namespace grubble::bridge
