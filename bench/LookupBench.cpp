// The two lookups that run most: the archive's newest-100 listing (on the UI thread, at every
// archive load) and the bridge's latest-tab lookup (at every feed), on 100,000 tabs, with and
// without the listing indices.
#include <sqlite3.h>

#include <string>

#include "BenchSupport.h"
#include "TempDir.h"
#include "bridge/BridgeStore.h"
#include "shared/DataDirectory.h"
#include "shared/SessionRule.h"
#include "shared/SqliteStatement.h"
#include "store/DatabaseManager.h"

using namespace grubble;
using grubble::bench::median;
using grubble::bench::millisecondsOf;
using grubble::bench::report;

namespace {

constexpr int kRows = 100'000;

void fill(sqlite3* db) {
    execute(db, "BEGIN");
    SqliteStatement insert(db,
                           "INSERT INTO tab_record (url, title, domain, savedAt, sessionId) "
                           "VALUES (?, ?, 'example.com', ?, NULL)");
    // Two hours old at the newest, so the bridge's rule reads and decides without writing.
    const Moment newest = nowMoment() - std::chrono::hours(2);
    for (int i = 0; i < kRows; ++i) {
        insert.bind(1, "https://example.com/" + std::to_string(i));
        insert.bind(2, "Page " + std::to_string(i));
        insert.bind(3, formatDateText(newest - std::chrono::seconds(kRows - i)));
        insert.run();
        insert.reset();
    }
    execute(db, "COMMIT");
}

struct Figures {
    double listing;
    double latest;
};

Figures measure(DatabaseManager& store, sqlite3* bridgeDb, int runs) {
    std::vector<double> listing, latest;
    for (int i = 0; i < runs; ++i) {
        listing.push_back(millisecondsOf([&] {
            if (store.recentTabs(100)->size() != 100) {
                std::printf("listing came back short\n");
            }
        }));
        latest.push_back(millisecondsOf([&] {
            if (joinOrStartSession(bridgeDb, nowMoment()).sessionId) {
                std::printf("unexpected session\n");
            }
        }));
    }
    return {median(listing), median(latest)};
}

}  // namespace

int main() {
    testing::TempDir dir;
    auto opened = DatabaseManager::open(dir.path(), std::chrono::system_clock::now());
    if (!opened) {
        std::printf("cannot open the store: %s\n", opened.error().c_str());
        return 1;
    }
    DatabaseManager& store = *opened.value();
    sqlite3* db = nullptr;  // a plain connection, as the bridge has
    sqlite3_open((dir.path() / kDatabaseFileName).c_str(), &db);
    fill(db);

    const Figures indexed = measure(store, db, 200);
    execute(db, "DROP INDEX tab_record_savedAt_id");
    const Figures scanned = measure(store, db, 20);

    report("recentTabs(limit: 100), 100,000 rows, median", indexed.listing, "ms", "< 1");
    report("  without the index", scanned.listing, "ms", "-");
    report("  ratio", scanned.listing / indexed.listing, "x", "-");
    report("bridge latest-tab lookup, 100,000 rows, median", indexed.latest, "ms", "< 1");
    report("  without the index", scanned.latest, "ms", "-");
    report("  ratio", scanned.latest / indexed.latest, "x", "-");
    sqlite3_close(db);
    return 0;
}
