// The trash in the store: what deleting keeps, what every listing leaves out, putting back
// exactly, and the purge of what lay there too long.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "shared/DataDirectory.h"
#include "shared/SqliteStatement.h"
#include "store/DatabaseManager.h"

namespace grubble {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every date in the tests is an offset from this fixed moment, 10:00 UTC on 5 March 2026, so ages
// and orders come out the same on any day the tests run.
const Moment kNow = Moment(std::chrono::sys_days(std::chrono::year(2026) / 3 / 5)) + 10h;

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = DatabaseManager::open(dir.path(), std::chrono::system_clock::now());
        ASSERT_TRUE(opened.ok()) << opened.error();
        store = std::move(opened).value();
    }

    // Returns the record as the store saved it, so the tests can use its id.
    TabRecord tab(const char* title, Moment savedAt, std::optional<int64_t> sessionId = {}) {
        TabRecord record;
        record.url = std::string("https://example.org/") + title;
        record.title = title;
        record.domain = "example.org";
        record.savedAt = savedAt;
        record.sessionId = sessionId;
        if (sessionId) {
            // Written by hand and ahead of the tab that refers to it. OR IGNORE lets several tabs
            // share a session: the second tab of session 7 finds the row already there.
            sql("INSERT OR IGNORE INTO session_record (id, createdAt, tabCount) VALUES (" +
                std::to_string(*sessionId) + ", '2026-03-05 09:00:00.000', 3)");
        }
        // EXPECT and not ASSERT, because ASSERT returns without a value and only works in
        // functions returning void.
        auto saved = store->insert(record);
        EXPECT_TRUE(saved.ok()) << saved.error();
        return saved.value();
    }
    ImageRecord image(const char* name, Moment createdAt) {
        const fs::path folder = store->imagesDir().value();
        ImageRecord record;
        record.uuid = name;
        record.originalFilename = name;
        // Relative to the data folder; the file itself is written by joining this to dir.path().
        record.storedPath = std::string(kImagesFolderName) + "/" + name + ".png";
        record.createdAt = createdAt;
        std::ofstream(dir.path() / record.storedPath) << "png";
        auto saved = store->insert(record);
        EXPECT_TRUE(saved.ok()) << saved.error();
        return saved.value();
    }
    // Goes through a second connection to the file the store has open, so it waits up to 2000 ms
    // for a lock to clear.
    void sql(const std::string& statement) {
        sqlite3* db = nullptr;
        sqlite3_open((dir.path() / kDatabaseFileName).c_str(), &db);
        sqlite3_busy_timeout(db, 2000);
        std::string error;
        EXPECT_TRUE(execute(db, statement.c_str(), &error)) << error;
        sqlite3_close(db);
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        // Kept in a variable of its own: looping directly over value() of a temporary result could
        // leave the loop reading a destroyed vector.
        const std::vector<TabRecord> listing = store->recentTabs(100).value();
        for (const TabRecord& listed : listing) {
            out.push_back(listed.title);
        }
        return out;
    }
    // Tabs come first and images after them, whatever their deletion dates, so "most recently
    // deleted first" can only be read within each kind.
    std::vector<std::string> trashed() {
        std::vector<std::string> out;
        const auto contents = store->trash().value();
        for (const TabRecord& t : contents.tabs) {
            out.push_back(t.title);
        }
        for (const ImageRecord& i : contents.images) {
            out.push_back(i.originalFilename);
        }
        return out;
    }

    // Declared before the store, so it is destroyed after it: the store goes first, then the
    // folder with the database in it.
    testing::TempDir dir;
    std::unique_ptr<DatabaseManager> store;
};

// The steps run in order on one store, and each expects the state the one before it left behind.
TEST_F(TrashTest, DeletedRowsLeaveEveryListingButTheTrashAndComeBackExactly) {
    // Saved at 09:57, 09:58 and 09:59, so the listing, newest first, reads c, b, a.
    const TabRecord a = tab("a", kNow - 3min, 7);
    const TabRecord b = tab("b", kNow - 2min, 7);
    const TabRecord c = tab("c", kNow - 1min);
    const ImageRecord picture = image("picture", kNow - 1min);

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> listed;
        std::vector<std::string> inTrash;  // most recently deleted first
    };
    // Filled by the second step and read by the fourth and fifth. The lambdas hold it by
    // reference, so it has to outlive them.
    DatabaseManager::RowIds firstMove;
    const std::vector<Step> steps = {
        {"nothing deleted", [] {}, {"c", "b", "a"}, {}},
        {"one tab",
         [&] {
             // A failing ASSERT leaves only this lambda; the loop below still compares the
             // listings.
             auto moved = store->moveToTrash({{b.id.value()}, {}}, kNow);
             ASSERT_TRUE(moved.ok()) << moved.error();
             firstMove = moved.value();
         },
         {"c", "a"},
         {"b"}},
        {"a tab and the image at once, and b again (already in the trash: not moved twice)",
         [&] {
             // The result names just the rows this call moved, so b is missing from it. The trash
             // then lists a, deleted at kNow + 1s, ahead of b, deleted at kNow.
             auto moved = store->moveToTrash({{a.id.value(), b.id.value()}, {picture.id.value()}},
                                             kNow + 1s);
             ASSERT_TRUE(moved.ok());
             EXPECT_EQ(moved->tabs, std::vector<int64_t>{a.id.value()});
             EXPECT_EQ(moved->images, std::vector<int64_t>{picture.id.value()});
         },
         {"c"},
         {"a", "b", "picture"}},
        {"the first one put back",
         [&] { EXPECT_EQ(store->putBack(firstMove).value(), 1); },
         {"c", "b"},
         {"a", "picture"}},
        {"putting back what is listed does nothing",
         [&] { EXPECT_EQ(store->putBack(firstMove).value(), 0); },
         {"c", "b"},
         {"a", "picture"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(titles(), step.listed);
        EXPECT_EQ(trashed(), step.inTrash);
        // The count covers both kinds: after the third step it is two tabs and one image, 3.
        EXPECT_EQ(store->trashCount().value(), int64_t(step.inTrash.size()));
    }
    EXPECT_TRUE(store->recentImages(10).value().empty());
    // The image's file stays while its row is in the trash.
    EXPECT_TRUE(fs::exists(dir.path() / picture.storedPath));

    // Back exactly as they were: ids, sessions, dates and all.
    ASSERT_TRUE(store->putBack({{a.id.value()}, {picture.id.value()}}).ok());
    // Compares whole records. The order again follows the saving dates, not the order of putting
    // back.
    EXPECT_EQ(store->recentTabs(10).value(), (std::vector<TabRecord>{c, b, a}));
    EXPECT_EQ(store->recentImages(10).value(), std::vector<ImageRecord>{picture});
    EXPECT_EQ(store->trashCount().value(), 0);
}

// Everything here was saved 40 days ago, and "listed" stays throughout: what counts is the time
// since deletion, not the age of the row.
TEST_F(TrashTest, PurgeTakesOnlyWhatLayLongEnoughRowsFirstThenFiles) {
    const TabRecord old = tab("old", kNow - 40 * 24h);
    const TabRecord recent = tab("recent", kNow - 40 * 24h);
    const TabRecord listed = tab("listed", kNow - 40 * 24h);
    const ImageRecord oldImage = image("oldImage", kNow - 40 * 24h);
    const ImageRecord stuck = image("stuck", kNow - 40 * 24h);
    const ImageRecord shared = image("shared", kNow - 40 * 24h);
    // A row that names the same file as a purged one keeps that file.
    ImageRecord twin = shared;
    // Without an id the copy goes in as a new row, with the storedPath it took from the first.
    twin.id.reset();
    ASSERT_TRUE(store->insert(twin).ok());
    // A file that will not go: a folder with something in it where the file was.
    const fs::path stuckFile = dir.path() / stuck.storedPath;
    // Removing a folder fails while it has something in it, which gives the purge a file it cannot
    // delete.
    fs::remove(stuckFile);
    fs::create_directories(stuckFile / "inside");

    // 31 days and, for "recent", 29 days lie on either side of the cutoff used below.
    const Moment deleted = kNow - 31 * 24h;
    ASSERT_TRUE(store
                    ->moveToTrash({{old.id.value()},
                                   {oldImage.id.value(), stuck.id.value(), shared.id.value()}},
                                  deleted)
                    .ok());
    ASSERT_TRUE(store->deleteTab(recent, kNow - 29 * 24h).ok());

    auto purged = store->purgeTrash(kNow - std::chrono::days(DatabaseManager::kTrashDays));
    ASSERT_TRUE(purged.ok()) << purged.error();
    // One tab and three images. The rows of "stuck" and "shared" count too, although their paths
    // stay on disk.
    EXPECT_EQ(purged->rows, 4);
    EXPECT_EQ(purged->filesLeft, std::vector<fs::path>{stuckFile});
    EXPECT_EQ(trashed(), std::vector<std::string>{"recent"});
    EXPECT_EQ(titles(), std::vector<std::string>{"listed"});
    EXPECT_FALSE(fs::exists(dir.path() / oldImage.storedPath));
    EXPECT_TRUE(fs::exists(stuckFile));  // left behind, its row gone all the same
    EXPECT_TRUE(fs::exists(dir.path() / shared.storedPath));
    EXPECT_EQ(store->recentImages(10).value().size(), 1u);  // the twin

    // Emptying takes the rest.
    purged = store->purgeTrash(std::nullopt);
    // With no cutoff even "recent", 29 days in the trash, goes; it is the one row that was left.
    ASSERT_TRUE(purged.ok());
    EXPECT_EQ(purged->rows, 1);
    EXPECT_EQ(store->trashCount().value(), 0);
    EXPECT_EQ(titles(), std::vector<std::string>{"listed"});
}

TEST_F(TrashTest, APathLeadingOutOfTheDataFolderIsNeverRemoved) {
    // A sibling of the data folder. It carries that folder's name so that tests running side by
    // side don't share the file.
    const fs::path outside =
        dir.path().parent_path() / ("outside-" + dir.path().filename().string());
    std::ofstream(outside) << "not ours";
    ImageRecord record;
    record.uuid = "X";
    record.originalFilename = "x";
    // Joined to the data folder, this climbs one level and lands on the outside file.
    record.storedPath = "../" + outside.filename().string();
    record.createdAt = kNow;
    auto saved = store->insert(record);
    ASSERT_TRUE(saved.ok());
    ASSERT_TRUE(store->deleteImage(saved.value(), kNow - 40 * 24h).ok());
    auto purged = store->purgeTrash(std::nullopt);
    ASSERT_TRUE(purged.ok());
    // The row is purged like any other; only the file is spared.
    EXPECT_EQ(purged->rows, 1);
    EXPECT_TRUE(fs::exists(outside));
    // It lies outside the temp dir, whose removal would not take it along.
    fs::remove(outside);
}

}  // namespace
}  // namespace grubble
