// The trash's purge and the daily backup, on a virtual clock over a real store: what goes
// after 30 days and what stays at 29, and a backup a day.
#include "controller/ArchiveUpkeep.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>

#include "TempDir.h"
#include "platform/VirtualClock.h"
#include "store/Backups.h"
#include "store/DatabaseManager.h"

namespace grubble {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the upkeep against a real store in a temporary folder while a virtual clock decides what is
// due. The fixture puts one tab in the trash at a fixed moment and starts the clock 29 days later.
// The test then steps the clock a day at a time, waits for each round's signal, and compares the
// trash count and the backup folders on disk with a table.
const auto kDeletedAt =
    std::chrono::system_clock::time_point(std::chrono::sys_days(std::chrono::year(2026) / 3 / 5)) +
    10h;

class ArchiveUpkeepTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = DatabaseManager::open(dir.path(), std::chrono::system_clock::now());
        ASSERT_TRUE(opened.ok()) << opened.error();
        store = std::move(opened).value();
        TabRecord tab;
        tab.url = "https://example.org/";
        tab.title = "Old";
        tab.domain = "example.org";
        tab.savedAt = std::chrono::time_point_cast<std::chrono::milliseconds>(kDeletedAt) - 24h;
        const TabRecord saved = store->insert(tab).value();
        // The delete carries an explicit time, so the tab's age in the trash is counted from
        // kDeletedAt, the same moment the clock's start is based on.
        ASSERT_TRUE(store
                        ->deleteTab(saved, std::chrono::time_point_cast<std::chrono::milliseconds>(
                                               kDeletedAt))
                        .ok());
    }

    // Lets the clock run `seconds` and waits for the round that falls due to end.
    void roundAfter(ArchiveUpkeep& upkeep, double seconds) {
        // The spy must exist before the clock moves, since a round may end inside advance(). The
        // count is checked first because wait() only notices signals emitted after it is called.
        QSignalSpy done(&upkeep, &ArchiveUpkeep::roundDone);
        clock->advance(seconds);
        ASSERT_TRUE(done.count() > 0 || done.wait(30000)) << "no round finished";
    }

    size_t backups() {
        size_t count = 0;
        std::error_code ignored;
        // With the error code overload a missing folder gives an empty range, so the count is 0
        // instead of an exception. Names that begin with a dot are not counted.
        for (const auto& entry : fs::directory_iterator(Backups::folder(dir.path()), ignored)) {
            count += entry.is_directory() && entry.path().filename().string()[0] != '.';
        }
        return count;
    }

    testing::TempDir dir;
    std::unique_ptr<DatabaseManager> store;
    std::unique_ptr<VirtualClock> clock =
        std::make_unique<VirtualClock>(kDeletedAt + std::chrono::days(29));
};

TEST_F(ArchiveUpkeepTest, PurgesAfterThirtyDaysAndBacksUpOnceADay) {
    ArchiveUpkeep upkeep(*store, *clock);
    QSignalSpy purged(&upkeep, &ArchiveUpkeep::trashPurged);
    QSignalSpy made(&upkeep, &ArchiveUpkeep::backupMade);

    struct Round {
        const char* when;
        double after;  // seconds of virtual time before the round
        int64_t inTrash;
        size_t backups;
    };
    // The rounds build on each other, so their order matters. At exactly 30 days the tab stays,
    // and a backup exactly 86400 seconds old still counts as fresh; at 31 days both limits are
    // passed.
    const Round rounds[] = {
        {"launch, 29 days after the delete: kept; the first backup", 0, 1, 1},
        {"a day later, 30 days to the hour: kept; the backup is not more than a day old", 86400, 1,
         1},
        {"31 days: gone; a new backup", 86400, 0, 2},
    };
    bool started = false;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.when);
        // The first round comes from start() without moving the clock, so its `after` is not read.
        if (!started) {
            QSignalSpy done(&upkeep, &ArchiveUpkeep::roundDone);
            upkeep.start();
            ASSERT_TRUE(done.wait(30000));
            started = true;
        } else {
            roundAfter(upkeep, round.after);
        }
        EXPECT_EQ(store->trashCount().value(), round.inTrash);
        EXPECT_EQ(backups(), round.backups);
    }
    // An assertion, because the next line indexes the first signal. Rounds that purge nothing must
    // not emit it.
    ASSERT_EQ(purged.count(), 1);
    EXPECT_EQ(purged[0][0].toInt(), 1);
    EXPECT_EQ(made.count(), 2);
}

}  // namespace
}  // namespace grubble
