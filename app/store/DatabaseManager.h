#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/Records.h"
#include "store/ConnectionPool.h"
#include "store/StoreResult.h"

namespace grubble {

// The app's only way into the archive database. Every operation is synchronous and reports
// failure as a StoreError; each runs in one transaction, rolled back on failure. Nothing is
// retried. The bridge writes the
// same file at the same time from its own process.
class DatabaseManager {
public:
    // Makes a preview of the stored copy of a dropped image; nothing when none can be made.
    using ThumbnailMaker =
        std::function<std::optional<std::vector<uint8_t>>(const std::filesystem::path& copy)>;

    // Makes `dataDir` (private, with parents), opens its database file and migrates it; an
    // archive about to be upgraded is first backed up, dated `now`. The error names the step
    // that failed.
    static StoreResult<std::unique_ptr<DatabaseManager>> open(
        const std::filesystem::path& dataDir, std::chrono::system_clock::time_point now);

    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    const std::filesystem::path& appSupportDir() const { return dataDir_; }
    // The connections, for the store's own helpers (the search index).
    ConnectionPool& pool() { return *pool_; }
    // appSupportDir()/"Images", created with its parents when missing.
    StoreResult<std::filesystem::path> imagesDir() const;

    // Insert the record (its id too, when it has one) and return it with the row's id.
    StoreResult<TabRecord> insert(const TabRecord& tab);
    StoreResult<ImageRecord> insert(const ImageRecord& image);

    // At most `limit` listed rows (the trash left out), newest first; rows saved at the same
    // moment newest id first.
    StoreResult<std::vector<TabRecord>> recentTabs(int limit);
    StoreResult<std::vector<ImageRecord>> recentImages(int limit);

    // A place in that newest-first order: the last row already read (its date and id).
    struct Cursor {
        Moment at{};
        int64_t id = 0;
        bool operator==(const Cursor&) const = default;
    };
    // The next `limit` listed rows after `after` (from the newest without it), by the same
    // order: a page of the whole archive, read by key so a deep page costs what the first does.
    StoreResult<std::vector<TabRecord>> tabsPage(std::optional<Cursor> after, int limit);
    StoreResult<std::vector<ImageRecord>> imagesPage(std::optional<Cursor> after, int limit);
    // Every listed row from the newest down to `last`, `last` included: what a list that has
    // read that far shows, read again.
    StoreResult<std::vector<TabRecord>> tabsDownTo(Cursor last);
    StoreResult<std::vector<ImageRecord>> imagesDownTo(Cursor last);
    // Listed tabs and images in the whole archive.
    StoreResult<int64_t> listedCount();
    // How far a count has seen: the highest tab and image ids there were. Ids only grow, and
    // rows come into the file only as new rows (the bridge, the app, an import).
    struct CountMark {
        int64_t tabId = 0;
        int64_t imageId = 0;
    };
    struct ListedCount {
        int64_t rows = 0;
        CountMark mark;
    };
    // listedCount() with its mark: a walk of every row (20 ms at a million).
    StoreResult<ListedCount> countListed();
    // The listed rows stored above `mark`, with the new mark: what a feed added, counted by
    // key in a moment however large the archive.
    StoreResult<ListedCount> countListedSince(CountMark mark);

    // Moves the record's row to the trash at `now` (a session keeps its count, an image file
    // stays); a record without an id, or one already in the trash, moves nothing.
    StoreStatus deleteTab(const TabRecord& tab, Moment now);
    StoreStatus deleteImage(const ImageRecord& image, Moment now);
    // Rows by id, tabs and images.
    struct RowIds {
        std::vector<int64_t> tabs;
        std::vector<int64_t> images;
        bool empty() const { return tabs.empty() && images.empty(); }
        size_t size() const { return tabs.size() + images.size(); }
    };
    // Moves the listed rows among `ids` to the trash at `now`, all in one transaction; returns
    // the ones that moved (a row already in the trash, or gone, does not).
    StoreResult<RowIds> moveToTrash(const RowIds& ids, Moment now);
    // Takes the rows out of the trash again, exactly as they were (ids, sessions, dates), in
    // one transaction; returns how many came back. Rows purged meanwhile stay gone.
    StoreResult<int> putBack(const RowIds& ids);

    // What the trash holds, most recently deleted first.
    struct TrashContents {
        std::vector<TabRecord> tabs;
        std::vector<ImageRecord> images;
    };
    StoreResult<TrashContents> trash();
    // Tabs and images in the trash.
    StoreResult<int64_t> trashCount();

    // How long a deleted row is kept before it goes for good.
    static constexpr int kTrashDays = 30;
    struct Purged {
        int rows = 0;
        // Image files that would not go; left where they are, their rows gone.
        std::vector<std::filesystem::path> filesLeft;
    };
    // Removes for good the rows deleted before `deletedBefore` (all of the trash when empty),
    // in one transaction, and then their image files. A file another row still names stays.
    StoreResult<Purged> purgeTrash(std::optional<Moment> deletedBefore);

    // The stored copy of an image inside the data directory; nothing when the row's path
    // would lead out of it (absolute, or climbing with "..").
    std::optional<std::filesystem::path> storedFile(const ImageRecord& image) const;

    // Saves a link dropped on the alien `now`, joining or starting a session as a browser feed
    // would (the rule both programs share); all of it or nothing.
    StoreResult<TabRecord> saveDroppedLink(const std::string& url, const std::string& title,
                                           const std::string& domain,
                                           const std::optional<std::string>& faviconURL,
                                           Moment now);

    // Copies an image file dropped `now` into imagesDir() under a fresh upper-case UUID and
    // records it. The dropped file stays where it is; a failed save leaves no copy behind.
    StoreResult<ImageRecord> saveDroppedImage(const std::filesystem::path& file,
                                              const ThumbnailMaker& makeThumbnail, Moment now);

private:
    DatabaseManager(std::filesystem::path dataDir, std::unique_ptr<ConnectionPool> pool);

    const std::filesystem::path dataDir_;
    const std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace grubble
