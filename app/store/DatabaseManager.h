#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ConnectionPool.h"
#include "Records.h"
#include "StoreResult.h"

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

    // Opens the process-wide store at dataDirectory(); the app calls this early at launch and
    // stops when it fails. Calling it again returns the same store.
    static StoreResult<DatabaseManager*> openShared();
    // The store opened by openShared(); calling this before a successful openShared() aborts.
    static DatabaseManager& shared();

    // Makes `dataDir` (private, with parents), opens its database file and migrates it. The
    // error names the step that failed.
    static StoreResult<std::unique_ptr<DatabaseManager>> open(const std::filesystem::path& dataDir);

    DatabaseManager(const DatabaseManager&) = delete;
    DatabaseManager& operator=(const DatabaseManager&) = delete;

    const std::filesystem::path& appSupportDir() const { return dataDir_; }
    // appSupportDir()/"Images", created with its parents when missing.
    StoreResult<std::filesystem::path> imagesDir() const;

    // Insert the record (its id too, when it has one) and return it with the row's id.
    StoreResult<TabRecord> insert(const TabRecord& tab);
    StoreResult<ImageRecord> insert(const ImageRecord& image);

    // The session a new tab should carry: the latest tab's, when that tab was saved within
    // `windowSeconds`; a lone latest tab is first moved into a new session counting it.
    StoreResult<std::optional<int64_t>> joinOrStartSession(int windowSeconds);
    StoreStatus bumpSessionTabCount(int64_t sessionId, int64_t by);

    // At most `limit` rows, newest first; rows saved at the same moment newest id first.
    StoreResult<std::vector<TabRecord>> recentTabs(int limit);
    StoreResult<std::vector<ImageRecord>> recentImages(int limit);

    // Delete only the record's row (a session keeps its count, an image file stays); a record
    // without an id deletes nothing.
    StoreStatus deleteTab(const TabRecord& tab);
    StoreStatus deleteImage(const ImageRecord& image);

    // Saves a link dropped on the alien `now`, joining or starting a session as a browser feed
    // would (the rule both programs share); all of it or nothing.
    StoreResult<TabRecord> saveDroppedLink(const std::string& url, const std::string& title,
                                           const std::string& domain,
                                           const std::optional<std::string>& faviconURL,
                                           Moment now = nowMoment());

    // Copies a dropped image file into imagesDir() under a fresh upper-case UUID and records
    // it. The dropped file stays where it is; a failed save leaves no copy behind.
    StoreResult<ImageRecord> saveDroppedImage(const std::filesystem::path& file,
                                              const ThumbnailMaker& makeThumbnail);

private:
    DatabaseManager(std::filesystem::path dataDir, std::unique_ptr<ConnectionPool> pool);

    const std::filesystem::path dataDir_;
    const std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace grubble
