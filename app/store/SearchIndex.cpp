#include "store/SearchIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "shared/DateText.h"
#include "shared/SqliteStatement.h"
#include "store/RecordRows.h"
#include "store/TextFold.h"

namespace grubble {

namespace {

const char* const kCancelled = "cancelled";

// ---------------------------------------------------------------------------------------------
// Cancelling

// While it lives, a set flag interrupts whatever the connection runs (SQLite asks every
// kProgressSteps virtual-machine steps); the handler is gone again before the connection goes
// back to the pool, so the pool's own ROLLBACK is never interrupted.
class CancelWatch {
public:
    static constexpr int kProgressSteps = 1000;

    CancelWatch(sqlite3* db, const std::atomic<bool>* cancelled) : db_(db), flag_(cancelled) {
        if (flag_) {
            sqlite3_progress_handler(db_, kProgressSteps, &CancelWatch::interrupts,
                                     const_cast<std::atomic<bool>*>(flag_));
        }
    }
    ~CancelWatch() {
        if (flag_) {
            sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        }
    }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    bool cancelled() const { return flag_ && flag_->load(std::memory_order_relaxed); }

    // What a failed step means: the caller's cancellation, or SQLite's own reason.
    StoreError failure(const char* doing) const {
        if (cancelled()) {
            return StoreError{kCancelled};
        }
        return StoreError{std::string(doing) + ": " + sqlite3_errmsg(db_)};
    }

private:
    static int interrupts(void* flag) {
        return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
    }

    sqlite3* db_;
    const std::atomic<bool>* flag_;
};

// ---------------------------------------------------------------------------------------------
// The text searched for

constexpr const char* kSearchFailed = "Could not search the archive";

// Every stored date text sorts before this, so it stands for "no cursor yet".
constexpr const char* kAfterEveryDate = "~";

struct Needle {
    std::string folded;
    size_t length = 0;  // in code points, as the trigram index counts

    bool usesIndex() const { return length >= 3; }
    // A three-character needle is one trigram: the index's candidates are exact. Longer ones
    // are looked up by some of their trigrams, so each candidate is checked against its text.
    bool needsCheck() const { return length > 3; }
};

Needle needleFor(std::string_view text) {
    Needle needle;
    needle.folded = foldForSearch(text);
    needle.length = codePointCount(needle.folded);
    return needle;
}

// The FTS5 query for a needle of three characters or more: trigrams that cover it, each one
// a quoted string (quotes doubled), joined by AND. Inside quotes nothing the user typed is
// syntax. Positions are not indexed (detail=none), so this finds rows holding all of these
// trigrams anywhere; needsCheck() confirms the rest.
std::string matchQuery(const Needle& needle) {
    std::vector<size_t> starts;  // byte offset of every code point, and the end
    for (size_t i = 0; i < needle.folded.size(); ++i) {
        if ((static_cast<unsigned char>(needle.folded[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(needle.folded.size());
    const size_t last = needle.length - 3;  // where the last trigram starts
    // Non-overlapping trigrams from the front and the last one: all of the text takes part,
    // and a long pasted URL does not make the index intersect dozens of lists. At most
    // kMaxTrigrams, spread over the text.
    constexpr size_t kMaxTrigrams = 8;
    const size_t step = std::max<size_t>(3, (last + kMaxTrigrams - 2) / (kMaxTrigrams - 1));
    std::vector<size_t> picked;
    for (size_t at = 0; at < last; at += step) {
        picked.push_back(at);
    }
    picked.push_back(last);
    std::string query;
    for (const size_t at : picked) {
        if (!query.empty()) {
            query += " AND ";
        }
        query += '"';
        for (size_t byte = starts[at]; byte < starts[at + 3]; ++byte) {
            query += needle.folded[byte];
            if (needle.folded[byte] == '"') {
                query += '"';
            }
        }
        query += '"';
    }
    return query;
}

// ---------------------------------------------------------------------------------------------
// Finding one page

// A position in newest-first order: the stored date text and the id.
struct Position {
    std::string savedAt;
    int64_t id = 0;

    bool operator<(const Position& other) const {
        return savedAt != other.savedAt ? savedAt < other.savedAt : id < other.id;
    }
};

// Whether a tab's folded text contains the needle. For the few rows that need it.
constexpr const char* kContainsSql =
    "SELECT instr(title, ?1) > 0 OR instr(domain, ?1) > 0 OR instr(url, ?1) > 0 "
    "FROM tab_search WHERE id = ?2";

// The newest listed rows first, each with whether its folded text contains the needle: the
// covering (savedAt, id) index read backwards from the cursor, the folded row by its id.
constexpr const char* kRecentSql =
    "SELECT t.savedAt, t.id, "
    "instr(s.title, ?1) > 0 OR instr(s.domain, ?1) > 0 OR instr(s.url, ?1) > 0 "
    "FROM tab_record AS t INDEXED BY tab_record_savedAt_id "
    "JOIN tab_search AS s ON s.id = t.id "
    "WHERE (t.savedAt, t.id) < (?2, ?3) "
    "ORDER BY t.savedAt DESC, t.id DESC";

// Every row older than the cursor, newest first, from the index alone.
constexpr const char* kOlderSql =
    "SELECT savedAt, id FROM tab_record INDEXED BY tab_record_savedAt_id "
    "WHERE (savedAt, id) < (?1, ?2) ORDER BY savedAt DESC, id DESC";

// A candidate's place in the order, when it is listed.
constexpr const char* kListedAtSql =
    "SELECT savedAt FROM tab_record WHERE id = ? AND deletedAt IS NULL";

constexpr const char* kRowSql = "SELECT * FROM tab_record WHERE id = ?";

// How the first page of a common needle is found without touching the index: the newest rows
// are read and checked one by one. A needle in one row in ten fills a page of 200 within this
// many rows; a rarer one goes to the index after a millisecond or two.
constexpr int64_t kRecentRowsFirst = 2000;

// Reading one row of the (savedAt, id) index newest first (and looking for it among the
// candidates) costs about this fraction of looking one candidate up by id: SearchBench measures
// 0.01 to 0.02, the index being read in order and the lookups landing on scattered pages.
// Rounded up, so that a close call goes to the lookups, whose cost the candidates bound.
constexpr double kWalkToLookupCost = 0.03;

class PageSearch {
public:
    PageSearch(sqlite3* db, const Needle& needle, const CancelWatch& watch, int64_t wanted)
        : db_(db), needle_(needle), watch_(watch), wanted_(wanted) {}

    StoreResult<TabPage> run(Position from) {
        cursor_ = std::move(from);
        // Short needles have no trigram to look up: the recent rows are all there is, and
        // they are read to the end when they must.
        const int64_t budget =
            needle_.usesIndex() ? kRecentRowsFirst : std::numeric_limits<int64_t>::max();
        StoreResult<bool> ended = readRecent(budget);
        if (!ended) {
            return StoreError{ended.error()};
        }
        if (!ended.value() && found() < wanted_) {
            if (StoreStatus fromIndex = readCandidates(); !fromIndex) {
                return StoreError{fromIndex.error()};
            }
        }
        TabPage page;
        page.more = found() >= wanted_;
        if (page.more) {
            tabs_.resize(static_cast<size_t>(wanted_ - 1));
        }
        page.tabs = std::move(tabs_);
        return page;
    }

private:
    int64_t found() const { return static_cast<int64_t>(tabs_.size()); }

    // Checks rows newest first from the cursor until the page is full, the rows end (true) or
    // `budget` rows were read; the cursor then stands on the last row read.
    StoreResult<bool> readRecent(int64_t budget) {
        SqliteStatement recent(db_, kRecentSql);
        if (!recent.bind(1, needle_.folded) || !recent.bind(2, cursor_.savedAt) ||
            !recent.bind(3, cursor_.id)) {
            return watch_.failure(kSearchFailed);
        }
        int64_t read = 0;
        for (; read < budget && found() < wanted_; ++read) {
            const int step = recent.step();
            if (step == SQLITE_DONE) {
                return true;
            }
            if (step != SQLITE_ROW) {
                return watch_.failure(kSearchFailed);
            }
            if (recent.int64At(2) != 0) {
                if (StoreStatus added = addIfListed(recent.int64At(1)); !added) {
                    return StoreError{added.error()};
                }
            }
        }
        // The statement still stands on the last row read.
        if (read > 0) {
            cursor_ = {recent.textAt(0), recent.int64At(1)};
        }
        return false;
    }

    // The rest of the page from the trigram index: every candidate older than the cursor, put
    // in order by whichever way is cheaper for how many there are.
    StoreStatus readCandidates() {
        std::vector<int64_t> candidates;
        {
            SqliteStatement match(
                db_, "SELECT rowid FROM tab_search_index WHERE tab_search_index MATCH ?");
            if (!match.bind(1, matchQuery(needle_))) {
                return watch_.failure(kSearchFailed);
            }
            int step;
            while ((step = match.step()) == SQLITE_ROW) {
                candidates.push_back(match.int64At(0));
            }
            if (step != SQLITE_DONE) {
                return watch_.failure(kSearchFailed);
            }
        }
        if (candidates.empty()) {
            return {};
        }
        std::sort(candidates.begin(), candidates.end());

        // Either look every candidate up and sort them (cost ~ candidates), or read the index
        // newest first and keep the rows that are candidates (cost ~ rows read, about
        // wanted * rows / candidates when matches are spread over time). The walk stops after
        // a few times what it should take, for needles found only among the oldest rows, and
        // the lookups finish.
        const double k = static_cast<double>(candidates.size());
        const double rows = static_cast<double>(std::max<int64_t>(rowEstimate(), 1));
        const double need = static_cast<double>(wanted_ - found());
        const double walkRows = need * rows / k;
        if (walkRows * kWalkToLookupCost < k) {
            const auto budget = static_cast<int64_t>(std::ceil(4 * walkRows)) + 1000;
            StoreResult<bool> ended = walkOlder(candidates, budget);
            if (!ended) {
                return StoreError{ended.error()};
            }
            if (ended.value() || found() >= wanted_) {
                return {};
            }
        }
        return sortCandidates(candidates);
    }

    // Reads the index newest first from the cursor, keeping candidates, until the page is
    // full, the rows end (true) or `budget` rows were read.
    StoreResult<bool> walkOlder(const std::vector<int64_t>& candidates, int64_t budget) {
        SqliteStatement older(db_, kOlderSql);
        if (!older.bind(1, cursor_.savedAt) || !older.bind(2, cursor_.id)) {
            return watch_.failure(kSearchFailed);
        }
        int64_t read = 0;
        for (; read < budget && found() < wanted_; ++read) {
            const int step = older.step();
            if (step == SQLITE_DONE) {
                return true;
            }
            if (step != SQLITE_ROW) {
                return watch_.failure(kSearchFailed);
            }
            const int64_t id = older.int64At(1);
            if (std::binary_search(candidates.begin(), candidates.end(), id)) {
                if (StoreResult<bool> contains = containsNeedle(id); !contains) {
                    return StoreError{contains.error()};
                } else if (contains.value()) {
                    if (StoreStatus added = addIfListed(id); !added) {
                        return StoreError{added.error()};
                    }
                }
            }
        }
        if (read > 0) {
            cursor_ = {older.textAt(0), older.int64At(1)};
        }
        return false;
    }

    // Looks each candidate up (in id order, so the table is read front to back), keeps the
    // listed ones older than the cursor, and takes them newest first.
    StoreStatus sortCandidates(const std::vector<int64_t>& candidates) {
        std::vector<Position> older;
        {
            SqliteStatement listedAt(db_, kListedAtSql);
            for (size_t i = 0; i < candidates.size(); ++i) {
                listedAt.reset();
                if (!listedAt.bind(1, candidates[i])) {
                    return watch_.failure(kSearchFailed);
                }
                const int step = listedAt.step();
                if (step == SQLITE_ROW) {
                    Position at{listedAt.textAt(0), candidates[i]};
                    if (at < cursor_) {
                        older.push_back(std::move(at));
                    }
                } else if (step != SQLITE_DONE) {
                    return watch_.failure(kSearchFailed);
                }
                if (i % 4096 == 4095 && watch_.cancelled()) {
                    return StoreError{kCancelled};
                }
            }
        }
        std::sort(older.begin(), older.end(),
                  [](const Position& a, const Position& b) { return b < a; });
        for (const Position& at : older) {
            if (found() >= wanted_) {
                break;
            }
            StoreResult<bool> contains = containsNeedle(at.id);
            if (!contains) {
                return StoreError{contains.error()};
            }
            if (contains.value()) {
                if (StoreStatus added = addIfListed(at.id); !added) {
                    return StoreError{added.error()};
                }
            }
        }
        return {};
    }

    // Whether a candidate really holds the needle (the index found it by a few trigrams).
    StoreResult<bool> containsNeedle(int64_t id) {
        if (!needle_.needsCheck()) {
            return true;
        }
        if (!contains_) {
            contains_.emplace(db_, kContainsSql);
        }
        contains_->reset();
        if (!contains_->bind(1, needle_.folded) || !contains_->bind(2, id)) {
            return watch_.failure(kSearchFailed);
        }
        const int step = contains_->step();
        if (step == SQLITE_DONE) {
            return false;
        }
        if (step != SQLITE_ROW) {
            return watch_.failure(kSearchFailed);
        }
        return contains_->int64At(0) != 0;
    }

    // Adds the tab to the page unless it is in the trash (or gone).
    StoreStatus addIfListed(int64_t id) {
        if (!rowQuery_) {
            rowQuery_.emplace(db_, kRowSql);
        }
        rowQuery_->reset();
        if (!rowQuery_->bind(1, id)) {
            return watch_.failure(kSearchFailed);
        }
        const int step = rowQuery_->step();
        if (step == SQLITE_DONE) {
            return {};
        }
        if (step != SQLITE_ROW) {
            return watch_.failure(kSearchFailed);
        }
        StoreResult<TabRecord> tab = tabFrom(*rowQuery_);
        if (!tab) {
            return StoreError{tab.error()};
        }
        if (!tab->deletedAt) {
            tabs_.push_back(std::move(tab).value());
        }
        return {};
    }

    // About how many tabs there are, cheaply: ids are handed out in order.
    int64_t rowEstimate() {
        SqliteStatement highest(db_, "SELECT max(id) FROM tab_search");
        return highest.step() == SQLITE_ROW ? highest.int64At(0) : 0;
    }

    sqlite3* const db_;
    const Needle& needle_;
    const CancelWatch& watch_;
    const int64_t wanted_;  // one more than the page holds, to know whether there is more
    Position cursor_;
    std::vector<TabRecord> tabs_;
    std::optional<SqliteStatement> contains_;
    std::optional<SqliteStatement> rowQuery_;
};

// ---------------------------------------------------------------------------------------------
// Catching up

struct FoldedTab {
    int64_t id = 0;
    std::string title;
    std::string domain;
    std::string url;
};

// The next tabs above the highest id indexed, as stored.
StoreResult<std::vector<FoldedTab>> unindexedTabs(sqlite3* db) {
    SqliteStatement next(db,
                         "SELECT id, title, domain, url FROM tab_record "
                         "WHERE id > (SELECT ifnull(max(id), 0) FROM tab_search) "
                         "ORDER BY id LIMIT ?");
    if (!next.bind(1, int64_t{SearchIndex::kBatchSize})) {
        return StoreError{sqlite3_errmsg(db)};
    }
    std::vector<FoldedTab> rows;
    int step;
    while ((step = next.step()) == SQLITE_ROW) {
        rows.push_back({next.int64At(0), next.textAt(1), next.textAt(2), next.textAt(3)});
    }
    if (step != SQLITE_DONE) {
        return StoreError{sqlite3_errmsg(db)};
    }
    return rows;
}

}  // namespace

SearchIndex::SearchIndex(ConnectionPool& pool) : pool_(pool) {}

StoreResult<int> SearchIndex::catchUp(const std::atomic<bool>* cancelled) {
    int total = 0;
    for (;;) {
        if (cancelled && cancelled->load(std::memory_order_relaxed)) {
            return total;
        }
        // Read and folded outside the writer: it is held only for the inserts.
        StoreResult<std::vector<FoldedTab>> batch = pool_.read(&unindexedTabs);
        if (!batch) {
            return StoreError{"Could not index the archive for search: " + batch.error()};
        }
        if (batch->empty()) {
            return total;
        }
        for (FoldedTab& tab : batch.value()) {
            tab.title = foldForSearch(tab.title);
            tab.domain = foldForSearch(tab.domain);
            tab.url = foldForSearch(tab.url);
        }
        // Written in short steps: the writer is the app's one, and the UI thread's own writes
        // (a delete, an undo) wait for it. A step ends early when one of them is waiting.
        const std::vector<FoldedTab>& rows = batch.value();
        for (size_t next = 0; next < rows.size();) {
            pool_.letWaitingWritersFirst();
            StoreResult<int> written = pool_.write([&](sqlite3* db) -> StoreResult<int> {
                // A row purged since it was read, or indexed meanwhile by another catch-up, is
                // left alone: the index holds each listed or trashed tab exactly once. (OR
                // IGNORE rather than NOT EXISTS: a select from the table being inserted into
                // is copied aside first, several times slower.)
                SqliteStatement text(db,
                                     "INSERT OR IGNORE INTO tab_search (id, title, domain, url) "
                                     "SELECT ?1, ?2, ?3, ?4 "
                                     "WHERE EXISTS (SELECT 1 FROM tab_record WHERE id = ?1)");
                SqliteStatement index(db,
                                      "INSERT INTO tab_search_index (rowid, title, domain, url) "
                                      "VALUES (?, ?, ?, ?)");
                int inserted = 0;
                const size_t end = std::min(rows.size(), next + size_t{kStepSize});
                for (; next < end; ++next) {
                    const FoldedTab& tab = rows[next];
                    text.reset();
                    if (!text.bind(1, tab.id) || !text.bind(2, tab.title) ||
                        !text.bind(3, tab.domain) || !text.bind(4, tab.url) || !text.run()) {
                        return StoreError{sqlite3_errmsg(db)};
                    }
                    if (sqlite3_changes(db) != 0) {
                        index.reset();
                        if (!index.bind(1, tab.id) || !index.bind(2, tab.title) ||
                            !index.bind(3, tab.domain) || !index.bind(4, tab.url) || !index.run()) {
                            return StoreError{sqlite3_errmsg(db)};
                        }
                        ++inserted;
                    }
                    if (pool_.writerWanted()) {
                        ++next;
                        break;
                    }
                }
                return inserted;
            });
            if (!written) {
                return StoreError{"Could not index the archive for search: " + written.error()};
            }
            total += written.value();
        }
        if (static_cast<int>(batch->size()) < kBatchSize) {
            return total;
        }
    }
}

StoreResult<TabPage> SearchIndex::search(std::string_view text, std::optional<TabCursor> after,
                                         int limit, const std::atomic<bool>* cancelled) {
    const Needle needle = needleFor(text);
    if (limit <= 0 || needle.folded.empty()) {
        return TabPage{};
    }
    const Position from = after ? Position{formatDateText(after->savedAt), after->id}
                                : Position{kAfterEveryDate, std::numeric_limits<int64_t>::max()};
    return pool_.read([&](sqlite3* db) -> StoreResult<TabPage> {
        const CancelWatch watch(db, cancelled);
        PageSearch page(db, needle, watch, int64_t{limit} + 1);
        return page.run(from);
    });
}

StoreResult<int64_t> SearchIndex::countMatches(std::string_view text,
                                               const std::atomic<bool>* cancelled) {
    const Needle needle = needleFor(text);
    if (needle.folded.empty()) {
        return int64_t{0};
    }
    // The trash is small and has its own index: its rows are taken out by id.
    const char* sql =
        !needle.usesIndex()
            ? "SELECT count(*) FROM tab_search AS s "
              "WHERE (instr(s.title, ?1) > 0 OR instr(s.domain, ?1) > 0 OR instr(s.url, ?1) > 0) "
              "AND s.id NOT IN (SELECT id FROM tab_record WHERE deletedAt IS NOT NULL)"
        : !needle.needsCheck()
            ? "SELECT count(*) FROM tab_search_index WHERE tab_search_index MATCH ?2 "
              "AND rowid NOT IN (SELECT id FROM tab_record WHERE deletedAt IS NOT NULL)"
            : "SELECT count(*) FROM tab_search_index AS f CROSS JOIN tab_search AS s "
              "ON s.id = f.rowid WHERE f.tab_search_index MATCH ?2 "
              "AND (instr(s.title, ?1) > 0 OR instr(s.domain, ?1) > 0 OR instr(s.url, ?1) > 0) "
              "AND f.rowid NOT IN (SELECT id FROM tab_record WHERE deletedAt IS NOT NULL)";
    return pool_.read([&](sqlite3* db) -> StoreResult<int64_t> {
        const CancelWatch watch(db, cancelled);
        SqliteStatement count(db, sql);
        if (!count.bind(1, needle.folded) ||
            (needle.usesIndex() && !count.bind(2, matchQuery(needle)))) {
            return watch.failure("Could not count the matches");
        }
        if (count.step() != SQLITE_ROW) {
            return watch.failure("Could not count the matches");
        }
        return count.int64At(0);
    });
}

}  // namespace grubble
