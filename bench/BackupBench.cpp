// A backup of a long-used archive (100,000 tabs in sessions, 1,000 images with thumbnails and
// their files), made while the app's store is open, as at launch or before an import: the
// consistent copy, its integrity check, the image links and the rename.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BudgetReport.h"
#include "TempDir.h"
#include "shared/DataDirectory.h"
#include "shared/DateText.h"
#include "shared/SqliteStatement.h"
#include "store/Backups.h"
#include "store/DatabaseManager.h"

using namespace grubble;
using grubble::bench::judged;
using grubble::bench::millisecondsOf;

namespace {

namespace fs = std::filesystem;

constexpr int kTabs = 100'000;
constexpr int kImages = 1'000;
constexpr int kTabsPerSession = 20;
// An odd count, so the median is one of the measured runs: the third fastest of the five.
constexpr int kRuns = 5;

// Each byte takes the low eight bits of one draw. The generator is shared by reference, so a
// different size here shifts every later draw and changes the rest of the seeded archive.
std::string randomBytes(std::mt19937& random, size_t size) {
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = char(random());
    }
    return bytes;
}

// In one transaction through prepared statements: seconds, not minutes.
bool seed(const fs::path& dataDir) {
    sqlite3* db = nullptr;
    if (sqlite3_open((dataDir / kDatabaseFileName).c_str(), &db) != SQLITE_OK) {
        return false;
    }
    // The app's store holds the same file open, so a lock may be met; SQLite then retries for up
    // to five seconds before it reports busy.
    sqlite3_busy_timeout(db, 5000);
    std::mt19937 random(20240611);  // the same archive every run
    // The first failure clears ok, which stops both loops and skips the COMMIT; closing the
    // connection then rolls the whole transaction back.
    bool ok = execute(db, "BEGIN");
    {
        // The enclosing block ends the statements' lifetime before sqlite3_close, which refuses a
        // connection that still has prepared statements.
        SqliteStatement session(db,
                                "INSERT INTO session_record (createdAt, tabCount) VALUES (?, ?)");
        SqliteStatement tab(db,
                            "INSERT INTO tab_record (url, title, domain, faviconURL, savedAt, "
                            "wasBatchSaved, sessionId) VALUES (?, ?, ?, ?, ?, ?, ?)");
        const Moment newest = nowMoment() - std::chrono::hours(2);
        for (int i = 0; ok && i < kTabs; ++i) {
            // Oldest first, so row ids grow with time: tab 0 lies 100,000 minutes (about 69 days)
            // before newest, the last tab one minute before it.
            const Moment at = newest - std::chrono::minutes(kTabs - i);
            std::optional<int64_t> sessionId;
            if (i % 5 != 0) {  // most tabs come in sessions
                // Remainder 1 is never a multiple of 5, so the test above cannot skip it: tabs 1,
                // 21, 41 and so on each write a session row, 5,000 in all.
                if (i % kTabsPerSession == 1) {
                    session.bind(1, formatDateText(at));
                    session.bind(2, int64_t{kTabsPerSession});
                    ok = ok && session.run();
                    session.reset();
                }
                sessionId = sqlite3_last_insert_rowid(db);
            }
            const std::string domain = "site" + std::to_string(random() % 400) + ".example.com";
            tab.bind(1, "https://" + domain + "/articles/" + std::to_string(i) + "?from=feed");
            tab.bind(2, "An article of some length, number " + std::to_string(i));
            tab.bind(3, domain);
            tab.bind(4, std::optional<std::string>("https://" + domain + "/favicon.ico"));
            tab.bind(5, formatDateText(at));
            tab.bind(6, int64_t{sessionId ? 1 : 0});
            tab.bind(7, sessionId);
            ok = ok && tab.run();
            // SQLite rejects new bindings on a statement that has been stepped and not reset.
            tab.reset();
        }
        SqliteStatement image(db,
                              "INSERT INTO image_record (uuid, originalFilename, storedPath, "
                              "fileSize, createdAt, thumbnailData) VALUES (?, ?, ?, ?, ?, ?)");
        const fs::path images = dataDir / kImagesFolderName;
        // The folder has to exist before the loop, since an ofstream does not create one.
        ok = ok && makePrivateDirectory(images);
        for (int i = 0; ok && i < kImages; ++i) {
            char uuid[40];
            // The text is 36 characters plus its terminator, within the 40. The counter in the
            // last twelve digits keeps each value unique even if the random part repeats: image
            // 255 ends in 0000000000FF.
            std::snprintf(uuid, sizeof uuid, "%08X-0000-4000-8000-%012X", unsigned(random()), i);
            // From 8,000 to 47,999 bytes.
            const std::string bytes = randomBytes(random, 8'000 + random() % 40'000);
            std::ofstream(images / (std::string(uuid) + ".png"), std::ios::binary) << bytes;
            const std::string thumbnail = randomBytes(random, 3'000);
            image.bind(1, uuid);
            image.bind(2, "Screenshot " + std::to_string(i) + ".png");
            // Relative to the data directory; its folder has to agree with kImagesFolderName for
            // the row to name the file just written.
            image.bind(3, "Images/" + std::string(uuid) + ".png");
            image.bind(4, int64_t(bytes.size()));
            image.bind(5, formatDateText(nowMoment() - std::chrono::hours(kImages - i)));
            image.bind(6, std::optional<std::vector<uint8_t>>(
                              std::vector<uint8_t>(thumbnail.begin(), thumbnail.end())));
            ok = ok && image.run();
            image.reset();
        }
    }
    ok = ok && execute(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

}  // namespace

int main() {
    testing::TempDir dir;
    const fs::path dataDir = dir.path() / "data";
    // The app's store stays open throughout, as while the app runs.
    auto opened = DatabaseManager::open(dataDir, std::chrono::system_clock::now());
    if (!opened) {
        std::printf("cannot open the store: %s\n", opened.error().c_str());
        return 1;
    }
    // Comes after the open above because seed only inserts and needs the tables to be there
    // already.
    if (!seed(dataDir)) {
        std::printf("cannot seed the archive\n");
        return 1;
    }

    const auto start = std::chrono::system_clock::now();
    std::vector<double> runs;
    uintmax_t copySize = 0;
    for (int i = 0; i < kRuns; ++i) {
        // Declared outside the lambda so that the result outlives the timed call; it holds an
        // error until make assigns it.
        StoreResult<fs::path> made = StoreError{"not made"};
        runs.push_back(millisecondsOf(
            [&] { made = Backups::make(dataDir, start + std::chrono::seconds(i)); }));
        if (!made) {
            std::printf("the backup failed: %s\n", made.error().c_str());
            return 1;
        }
        // Read before the folder is removed; the last run's size is the one printed.
        copySize = fs::file_size(made.value() / kDatabaseFileName);
        fs::remove_all(made.value());  // each run starts from the same folder
    }
    // This file_size throws on a missing file, and SQLite deletes the log when a database's last
    // connection closes, so the store has to be still open here.
    std::printf("archive %.1f MB (+ log %.1f MB), copy %.1f MB, %d image files\n",
                double(fs::file_size(dataDir / kDatabaseFileName)) / 1e6,
                double(fs::file_size(dataDir / (std::string(kDatabaseFileName) + "-wal"))) / 1e6,
                double(copySize) / 1e6, kImages);
    judged("a backup of 100,000 tabs and 1,000 images, median", runs, "ms", 2000);
    return 0;
}
