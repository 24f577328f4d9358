// Search over the whole archive, on 100,000 and 1,000,000 tabs with realistic titles, domains
// and URLs (some accented, one rare tab among the oldest): catching the index up, a keystroke's
// first page of 200 for typed prefixes of 1, 2, 3, 5 and 8 characters, the match count, and
// what the index adds to the file against the text it holds. Also the query plans, and the two
// costs the search weighs when it chooses how to put candidates in order.
//
// Usage: SearchBench [rows ...]   (default: 100000 1000000)
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BudgetReport.h"
#include "SearchSeed.h"
#include "TempDir.h"
#include "shared/DataDirectory.h"
#include "shared/DateText.h"
#include "shared/SqliteStatement.h"
#include "store/DatabaseManager.h"
#include "store/SearchIndex.h"

using namespace grubble;
using grubble::bench::judged;
using grubble::bench::judgedValue;
using grubble::bench::median;
using grubble::bench::millisecondsOf;
using grubble::bench::percentile;
using grubble::bench::shown;

namespace {

namespace fs = std::filesystem;

// The page limit given to every timed search, so first pages, the deep page and the no-match case
// are measured with the same limit.
constexpr int kPage = 200;
// Rounds over the whole query list. Each round adds 49 samples (10 queries at 5 lengths, less one
// that is too short), so the overall median and percentile rest on 245.
constexpr int kRuns = 5;

// The database file alone, its log folded in first.
uintmax_t fileSize(const fs::path& file) {
    // A connection of its own, closed again before the size is read. In WAL mode recent pages may
    // still sit in the log, and the file's size alone would miss them.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // The store's own connections may hold a lock, so the checkpoint waits up to 5 s for them.
    sqlite3_busy_timeout(db, 5000);
    execute(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
    return fs::file_size(file);
}

// First column of the first row, or -1 when the statement yields no row.
int64_t integer(sqlite3* db, const char* sql) {
    SqliteStatement query(db, sql);
    return query.step() == SQLITE_ROW ? query.int64At(0) : -1;
}

// EXPLAIN QUERY PLAN describes a statement without running it, so the ? parameters can stay
// unbound. Column 3 is the readable detail. The parent ids are not printed, so nested steps come
// out flat.
void printPlan(sqlite3* db, const char* what, const std::string& sql) {
    std::printf("  plan: %s\n", what);
    SqliteStatement plan(db, "EXPLAIN QUERY PLAN " + sql);
    while (plan.step() == SQLITE_ROW) {
        std::printf("    %s\n", plan.textAt(3).c_str());
    }
}

void unbudgeted(const char* what, double value, const char* unit) {
    std::printf("%-58s %12.3f %s\n", what, value, unit);
}

// The walk reads the (savedAt, id) index newest first; the lookups fetch sorted ids one by one.
void weighCosts(sqlite3* db, int rows) {
    int64_t walked = 0;
    const double walk = millisecondsOf([&] {
        // INDEXED BY makes the statement fail to prepare if that index cannot serve it, instead of
        // quietly timing another plan. '~' sorts after all ASCII digits and letters, so the bound
        // lies above any savedAt text starting with one, and the walk begins at the newest row.
        SqliteStatement older(db,
                              "SELECT savedAt, id FROM tab_record INDEXED BY "
                              "tab_record_savedAt_id WHERE (savedAt, id) < ('~', 1e18) "
                              "ORDER BY savedAt DESC, id DESC");
        while (older.step() == SQLITE_ROW) {
            ++walked;
        }
    });
    // A fixed seed picks the same ids on every run, so figures can be compared. One id is drawn
    // for every 50 rows, 2,000 for 100,000 tabs, and the same id may come up twice.
    std::mt19937 random(7);
    std::vector<int64_t> ids(size_t(rows / 50));
    for (auto& id : ids) {
        id = 1 + int64_t(random() % unsigned(rows));
    }
    std::sort(ids.begin(), ids.end());
    const double lookups = millisecondsOf([&] {
        SqliteStatement listedAt(db,
                                 "SELECT savedAt FROM tab_record WHERE id = ? AND "
                                 "deletedAt IS NULL");
        for (const int64_t id : ids) {
            // SQLite refuses to bind to a statement that has been stepped and not reset, so the
            // reset comes first.
            listedAt.reset();
            listedAt.bind(1, id);
            listedAt.step();
        }
    });
    // Milliseconds times 1000 over the count gives microseconds each: 50 ms for 100,000 rows is
    // 0.5 us. The max keeps an empty walk from dividing by zero. A ratio of 0.1 means ten rows are
    // walked in the time of one lookup.
    const double perRow = walk * 1000 / double(std::max<int64_t>(walked, 1));
    const double perLookup = lookups * 1000 / double(ids.size());
    std::printf("  index walk %.3f us a row, lookup of a candidate %.3f us: ratio %.2f\n", perRow,
                perLookup, perRow / perLookup);
}

void run(int rows) {
    testing::TempDir dir;
    auto opened = DatabaseManager::open(dir.path(), std::chrono::system_clock::now());
    if (!opened) {
        std::printf("cannot open the store: %s\n", opened.error().c_str());
        std::exit(1);
    }
    DatabaseManager& store = *opened.value();
    const fs::path file = dir.path() / kDatabaseFileName;
    const double seeding = millisecondsOf([&] {
        if (!bench::seedSearchArchive(file, rows)) {
            std::printf("cannot seed the archive\n");
            std::exit(1);
        }
    });
    // Taken after seeding and before the catch-up, so that the later difference is what indexing
    // added and not the tabs themselves.
    const uintmax_t before = fileSize(file);
    std::printf("== %d tabs (seeded in %.1f s, %.1f MB)\n", rows, seeding / 1000,
                double(before) / 1e6);

    SearchIndex index(store.pool());
    int indexed = 0;
    const double catchUp = millisecondsOf([&] { indexed = index.catchUp().value(); });
    const uintmax_t after = fileSize(file);
    // A plain connection beside the store's pool, for the SQL written in this bench. It stays open
    // until the plans and cost figures are printed.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // length() of a text counts characters. The cast to BLOB makes it count bytes, the unit of the
    // file size it is compared with: "ß" counts 2.
    const int64_t textBytes =
        integer(db,
                "SELECT sum(length(CAST(title AS BLOB)) + length(CAST(domain AS BLOB)) + "
                "length(CAST(url AS BLOB))) FROM tab_search");
    const std::string label = "catch-up of " + std::to_string(indexed) + " tabs";
    // The 5 s budget is set for 100,000 tabs only; other sizes just print their time.
    if (rows == 100'000) {
        judgedValue(label.c_str(), catchUp, "ms", 5000);
    } else {
        unbudgeted(label.c_str(), catchUp, "ms");
    }
    const double ratio = double(after - before) / double(textBytes);
    std::printf("  folded text %.1f MB; file grew %.1f MB\n", double(textBytes) / 1e6,
                double(after - before) / 1e6);
    judgedValue("file growth / text indexed", ratio, "x", 4);

    const std::vector<std::string> queries = {
        "wikipedia",   "python async", "crème brûlée",  "github.com",       "chocolate cake",
        "kierkegaard", "straße",       "release notes", "docker container", "ελληνικά"};
    const std::vector<int> lengths = {1, 2, 3, 5, 8};
    std::vector<double> all, counts;
    std::vector<std::vector<double>> byLength(lengths.size());
    for (int r = 0; r < kRuns; ++r) {
        for (const std::string& query : queries) {
            // Typed prefixes, cut at code points.
            std::vector<size_t> starts;
            for (size_t i = 0; i < query.size(); ++i) {
                // UTF-8 continuation bytes look like 10xxxxxx, so any other byte starts a
                // character. In "crème" the è takes bytes 2 and 3, the starts run 0, 1, 2, 4, 5,
                // and three typed characters are the first 4 bytes, "crè".
                if ((static_cast<unsigned char>(query[i]) & 0xC0) != 0x80) {
                    starts.push_back(i);
                }
            }
            // The end counts as one more start, so a query of exactly 8 characters can still be
            // typed in full.
            starts.push_back(query.size());
            for (size_t l = 0; l < lengths.size(); ++l) {
                const size_t chars = size_t(lengths[l]);
                // "straße" has 6 characters and 7 entries here, so length 8 is skipped rather than
                // timed again as a shorter text.
                if (chars >= starts.size()) {
                    continue;
                }
                const std::string typed = query.substr(0, starts[chars]);
                StoreResult<TabPage> page = TabPage{};
                const double ms =
                    millisecondsOf([&] { page = index.search(typed, std::nullopt, kPage); });
                if (!page) {
                    std::printf("search failed: %s\n", page.error().c_str());
                    std::exit(1);
                }
                all.push_back(ms);
                byLength[l].push_back(ms);
                counts.push_back(millisecondsOf([&] { (void)index.countMatches(typed); }));
                // Printed in the first round only. The count made for this line is outside the
                // timings.
                if (r == 0 && chars >= 5) {
                    std::printf("    \"%s\": %zu on the first page%s, %lld matches\n",
                                typed.c_str(), page->tabs.size(), page->more ? " (more)" : "",
                                static_cast<long long>(index.countMatches(typed).value()));
                }
            }
        }
    }
    for (size_t l = 0; l < lengths.size(); ++l) {
        const std::string what = "  first page, " + std::to_string(lengths[l]) + " typed";
        shown(what.c_str(), byLength[l], "ms");
    }
    // Only 1,000,000 tabs get the looser 100 ms median, with no limit on the 95th percentile.
    // Every other size is held to 20 ms and 50 ms.
    if (rows == 1'000'000) {
        judged("a keystroke's first page of 200, median", all, "ms", 100);
        unbudgeted("a keystroke's first page of 200, 95th percentile", percentile(all, 0.95), "ms");
    } else {
        judged("a keystroke's first page of 200, median", all, "ms", 20);
        judgedValue("a keystroke's first page of 200, 95th percentile", percentile(all, 0.95), "ms",
                    50);
    }
    shown("countMatches for the same texts", counts, "ms");
    unbudgeted("countMatches, 95th percentile", percentile(counts, 0.95), "ms");

    // A page deep into a common text: the cursor taken from the 5th page.
    std::vector<double> deep;
    for (int r = 0; r < kRuns; ++r) {
        // Each round starts again from the newest match and pages forward untimed. With full pages
        // the cursor ends on the 1,000th match, and the timed call fetches the 1,001st to the
        // 1,200th. The id goes with savedAt to tell apart tabs saved at the same time.
        std::optional<TabCursor> cursor;
        for (int p = 0; p < 5; ++p) {
            auto page = index.search("review", cursor, kPage).value();
            cursor = TabCursor{page.tabs.back().savedAt, page.tabs.back().id.value()};
        }
        deep.push_back(millisecondsOf([&] { (void)index.search("review", cursor, kPage); }));
    }
    shown("the 6th page of \"review\"", deep, "ms");

    // The slowest keystroke there is: two characters have no trigram, and when they are found
    // nowhere every row is read.
    std::vector<double> nowhere, nowhereCount;
    for (int r = 0; r < kRuns; ++r) {
        nowhere.push_back(millisecondsOf([&] { (void)index.search("qz", std::nullopt, kPage); }));
        nowhereCount.push_back(millisecondsOf([&] { (void)index.countMatches("qz"); }));
    }
    shown("first page of two characters found nowhere", nowhere, "ms");
    shown("countMatches of the same", nowhereCount, "ms");

    // These statements are spelled out here, so the plans printed follow this text and not
    // whatever SearchIndex runs.
    printPlan(db, "recent rows checked one by one",
              "SELECT t.savedAt, t.id, instr(s.title, ?1) > 0 FROM tab_record AS t INDEXED BY "
              "tab_record_savedAt_id JOIN tab_search AS s ON s.id = t.id WHERE (t.savedAt, t.id) "
              "< (?2, ?3) ORDER BY t.savedAt DESC, t.id DESC");
    printPlan(db, "candidates from the trigram index",
              "SELECT rowid FROM tab_search_index WHERE tab_search_index MATCH ?");
    // CROSS JOIN keeps SQLite from reordering the tables: trigram matches come first, then each
    // one's text is looked up by id and checked with instr.
    printPlan(db, "count, longer than one trigram",
              "SELECT count(*) FROM tab_search_index AS f CROSS JOIN tab_search AS s ON s.id = "
              "f.rowid WHERE f.tab_search_index MATCH ?2 AND instr(s.title, ?1) > 0 AND f.rowid "
              "NOT IN (SELECT id FROM tab_record WHERE deletedAt IS NOT NULL)");
    weighCosts(db, rows);
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    // Each size gets its own temporary store. A failed open, seeding or search exits with 1 at
    // once, so the sizes after it are not run.
    for (const int rows : bench::archiveSizes(argc, argv)) {
        run(rows);
    }
    return 0;
}
