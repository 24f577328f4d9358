#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "shared/Records.h"
#include "store/ConnectionPool.h"
#include "store/StoreResult.h"

namespace grubble {

// The last tab already read, in newest-first order (savedAt, then id, both descending).
struct TabCursor {
    Moment savedAt;
    int64_t id;
};

// One page of matches, newest first; `more` tells whether another page exists.
struct TabPage {
    std::vector<TabRecord> tabs;
    bool more = false;
};

// Search over the whole archive: a tab matches when its title, domain or URL contains the text,
// ignoring case and accents (both sides go through foldForSearch). The folded text lives in
// `tab_search` (one row per tab, same id) with a trigram FTS5 index over it, both in the
// archive's own file. Keeping them current is the app's job (catchUp): the bridge stores tabs
// without indexing them, so its feeds cost no more. Purged tabs leave the index by a trigger;
// tabs in the trash stay indexed and are left out of every answer. Search and count see the
// tabs indexed so far: one stored since the last catchUp is found after the next. Safe from any
// thread.
class SearchIndex {
public:
    // Rows read and folded at a time, outside the writer.
    static constexpr int kBatchSize = 2000;
    // Rows indexed per write transaction at most: the writer is never held long, so a feed from
    // the bridge or a delete on the UI thread waits a few milliseconds, not a batch's time.
    static constexpr int kStepSize = 250;

    explicit SearchIndex(ConnectionPool& pool);

    // Indexes every tab whose id is above the highest one indexed (what the bridge or the app
    // stored since), kStepSize rows per write transaction at most, fewer when another write of
    // this process waits; returns how many. A set `cancelled` stops it between batches, keeping
    // what was indexed.
    StoreResult<int> catchUp(const std::atomic<bool>* cancelled = nullptr);

    // Listed tabs (not in the trash) whose folded title, domain or URL contains the folded
    // `text`, newest first (savedAt, then id, descending), strictly after `after` in that order
    // when given; at most `limit`. Every character is literal: FTS syntax, `%` and `_` included.
    // Text that folds to nothing matches nothing. A set `cancelled` ends the query early with
    // the error "cancelled".
    StoreResult<TabPage> search(std::string_view text, std::optional<TabCursor> after, int limit,
                                const std::atomic<bool>* cancelled = nullptr);

    // How many listed tabs match `text`, as search() means it.
    StoreResult<int64_t> countMatches(std::string_view text,
                                      const std::atomic<bool>* cancelled = nullptr);

private:
    ConnectionPool& pool_;
};

}  // namespace grubble
