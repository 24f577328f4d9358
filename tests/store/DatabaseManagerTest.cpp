/*
 * Runs DatabaseManager against real SQLite files in temporary folders, from opening and migration
 * through saving, listing and deleting to two stores writing one file. Most tests act through the
 * store and then look at the result from the side with a plain RawDb connection, so a mistake
 * shared by the store's own reads and writes still shows. The same side connection sets up states
 * the store would not produce itself, such as old date forms or triggers that refuse a write.
 * FreshStore pairs a store with its side connection. Fixture tests get one pair per test, and
 * table-driven tests whose cases would disturb one another build a further pair per case.
 */
#include "store/DatabaseManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RawDb.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "shared/DataDirectory.h"
#include "shared/Schema.h"
#include "shared/SqliteStatement.h"

namespace grubble {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::RawDb;
using testing::writeFile;

// Reads through stream buffer iterators in binary mode, so whitespace and zero bytes are kept. A
// file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder that does not exist counts as an empty one: the error goes into the ignored code and
// the loop has nothing to visit. The order of the paths is whatever the file system gives.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) {
        files.push_back(entry.path());
    }
    return files;
}

// Keeps the order of migrations(), which the opening tests compare with the order in which the
// rows were recorded.
std::vector<std::string> migrationIdentifiers() {
    std::vector<std::string> identifiers;
    for (const Migration& migration : migrations()) {
        identifiers.push_back(migration.identifier);
    }
    return identifiers;
}

// Sets neither id nor sessionId, so the result stands for a tab that is not stored yet and belongs
// to no session.
TabRecord tabAt(Moment savedAt, std::string url = "https://example.org/") {
    TabRecord tab;
    tab.url = std::move(url);
    tab.title = "Example";
    tab.domain = "example.org";
    tab.savedAt = savedAt;
    return tab;
}

// A store on a data folder of its own, with a plain connection beside it.
struct FreshStore {
    // The store opens first, so the schema is in place by the time the side connection is made.
    FreshStore() {
        auto opened = DatabaseManager::open(dataDir, std::chrono::system_clock::now());
        EXPECT_TRUE(opened.ok()) << opened.error();
        // EXPECT_TRUE only records the failure and goes on, and the ASSERT macros cannot be used
        // in a constructor because they return. Aborting keeps value() from being taken from a
        // failed result.
        if (!opened.ok()) {
            std::abort();
        }
        store = std::move(opened).value();
        raw = std::make_unique<RawDb>(dataDir / kDatabaseFileName);
    }

    // The declaration order matters. dataDir is computed from tmp, so tmp must come first, and
    // destruction runs in reverse, so both connections are gone before the temporary folder object
    // is.
    testing::TempDir tmp;
    fs::path dataDir = tmp.path() / "data";
    std::unique_ptr<DatabaseManager> store;
    std::unique_ptr<RawDb> raw;
};

// GoogleTest builds a new fixture object for each test, so no rows, triggers or files carry over
// from one test to the next. Inheriting from FreshStore lets test bodies name store, raw, tmp and
// dataDir directly.
class DatabaseManagerTest : public ::testing::Test, protected FreshStore {};

// --- Opening ---------------------------------------------------------------------------------

TEST(DatabaseManagerOpenTest, MakesAPrivateFolderWithItsParentsAndAMigratedDatabase) {
    testing::TempDir tmp;
    const fs::path dataDir = tmp.path() / "missing" / "parents" / "data";
    auto opened = DatabaseManager::open(dataDir, std::chrono::system_clock::now());
    ASSERT_TRUE(opened.ok()) << opened.error();

    struct stat info {};
    ASSERT_EQ(::stat(dataDir.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: the owner may do everything,
    // group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(opened.value()->appSupportDir(), dataDir);
    // The rowid follows insertion here, so ordering by it checks that the migrations were recorded
    // in their listed order as well as that none is missing.
    EXPECT_EQ(RawDb(dataDir / "grubble.sqlite")
                  .column("SELECT identifier FROM schema_migrations ORDER BY rowid"),
              migrationIdentifiers());
    // The images folder waits until an image needs it.
    EXPECT_FALSE(fs::exists(dataDir / "Images"));
    auto images = opened.value()->imagesDir();
    ASSERT_TRUE(images.ok()) << images.error();
    EXPECT_EQ(images.value(), dataDir / "Images");
    EXPECT_TRUE(fs::is_directory(dataDir / "Images"));
}

TEST(DatabaseManagerOpenTest, FailureNamesTheStepThatFailed) {
    struct Case {
        const char* name;
        // Prepares the temp dir and returns the data folder to open.
        std::function<fs::path(const fs::path&)> arrange;
        std::function<std::string(const fs::path&)> expected;
    };
    // Some expected messages stop at the colon because the rest of the text is not pinned down.
    // The loop below therefore compares only as many characters as the expected text has; an error
    // shorter than that still fails, since substr then returns a shorter string.
    const std::vector<Case> cases = {
        {"data folder under a file",
         [](const fs::path& tmp) {
             // A regular file stands where a parent folder is needed, so creating anything beneath
             // it fails with the system's "Not a directory".
             writeFile(tmp / "file", "");
             return tmp / "file" / "data";
         },
         [](const fs::path& data) {
             return "Could not create the data folder " + data.string() + ": Not a directory";
         }},
        {"database file is a folder",
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "data" / "grubble.sqlite");
             return tmp / "data";
         },
         [](const fs::path& data) {
             return "Could not open the database " + (data / "grubble.sqlite").string() + ": ";
         }},
        {"database file is not a database",
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "data");
             // Long enough to hold a database header but without SQLite's leading signature, so
             // SQLite rejects the content and does not treat the file as new and empty.
             writeFile(tmp / "data" / "grubble.sqlite", std::string(4096, 'x'));
             return tmp / "data";
         },
         [](const fs::path& data) {
             return "Could not open the database " + (data / "grubble.sqlite").string() +
                    ": file is not a database";
         }},
        {"a migration meets a table in its way",
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "data");
             // The unrelated table takes the name that v2 wants to create. v1 does not touch that
             // name, so the error has to point at v2. The temporary connection closes at the end
             // of the statement, before the store opens the file.
             RawDb(tmp / "data" / "grubble.sqlite").exec("CREATE TABLE image_record (x)");
             return tmp / "data";
         },
         [](const fs::path&) {
             return std::string(
                 "Could not update the database (migration v2): table image_record already "
                 "exists");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir tmp;
        const fs::path dataDir = c.arrange(tmp.path());
        auto opened = DatabaseManager::open(dataDir, std::chrono::system_clock::now());
        ASSERT_FALSE(opened.ok());
        const std::string expected = c.expected(dataDir);
        EXPECT_EQ(opened.error().substr(0, expected.size()), expected) << opened.error();
    }
}

TEST(DatabaseManagerOpenTest, FailedMigrationIsLeftUnrecordedAndRunsOnceTheWayIsClear) {
    testing::TempDir tmp;
    const fs::path file = tmp.path() / "grubble.sqlite";
    RawDb(file).exec("CREATE TABLE image_record (x)");

    ASSERT_FALSE(DatabaseManager::open(tmp.path(), std::chrono::system_clock::now()).ok());
    // v1 stays recorded although v2 failed after it, so finished migrations are kept and the next
    // opening resumes at the one that failed.
    EXPECT_EQ(RawDb(file).column("SELECT identifier FROM schema_migrations"),
              std::vector<std::string>{"v1"});

    // Removes the obstacle without touching schema_migrations, so the second opening has to work
    // out from the recorded identifiers what is left to run.
    RawDb(file).exec("DROP TABLE image_record");
    auto reopened = DatabaseManager::open(tmp.path(), std::chrono::system_clock::now());
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    EXPECT_EQ(RawDb(file).column("SELECT identifier FROM schema_migrations ORDER BY rowid"),
              migrationIdentifiers());
}

TEST(DatabaseManagerOpenTest, EarlyDateFormIsRewrittenAndNothingElse) {
    testing::TempDir tmp;
    const fs::path file = tmp.path() / "grubble.sqlite";
    struct Case {
        const char* stored;
        const char* afterOpening;
    };
    // The early form has 20 characters and the rewritten one 23. The middle case has 24 and the
    // last is already in the 23-character form, so of these three only the first may change.
    const std::vector<Case> tabDates = {
        {"2024-03-05T14:07:09Z", "2024-03-05 14:07:09.000"},
        // Milliseconds make it longer than the rewritten form, so it is left as it is.
        {"2024-03-05T14:07:09.123Z", "2024-03-05T14:07:09.123Z"},
        {"2024-03-05 14:07:09.456", "2024-03-05 14:07:09.456"},
    };
    {
        // A file from an early build: the first two migrations only, and early-form dates.
        RawDb old(file);
        // Built by hand because the store would run every migration at once. With just v1 and v2
        // recorded, opening the file later has to apply the ones after them to rows that already
        // exist.
        old.exec("CREATE TABLE schema_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
        for (const Migration& migration : migrations()) {
            if (migration.identifier == "v1" || migration.identifier == "v2") {
                for (const std::string& statement : migration.statements) {
                    old.exec(statement);
                }
                // Records the identifier once its statements have run. Without this row the store
                // would run the migration again and meet tables that already exist.
                old.exec("INSERT INTO schema_migrations VALUES ('" + migration.identifier + "')");
            }
        }
        old.exec(
            "INSERT INTO session_record (createdAt, tabCount) VALUES ('2024-03-05T14:07:09Z', 3)");
        for (const Case& c : tabDates) {
            old.exec(std::string("INSERT INTO tab_record (url, title, domain, savedAt) VALUES "
                                 "('u', 't', 'd', '") +
                     c.stored + "')");
        }
        // The image row gets the same early date as the session row, but its expected outcome
        // differs: the checks below want it left as it is.
        old.exec(
            "INSERT INTO image_record (uuid, originalFilename, storedPath, fileSize, "
            "createdAt) VALUES ('U', 'o', 'Images/U.png', 1, '2024-03-05T14:07:09Z')");
    }

    auto opened = DatabaseManager::open(tmp.path(), std::chrono::system_clock::now());
    ASSERT_TRUE(opened.ok()) << opened.error();
    RawDb db(file);
    // Ids rise in insertion order, so row i of the result belongs to tabDates[i].
    const auto savedAt = db.column("SELECT savedAt FROM tab_record ORDER BY id");
    ASSERT_EQ(savedAt.size(), tabDates.size());
    for (size_t i = 0; i < tabDates.size(); ++i) {
        EXPECT_EQ(savedAt[i], tabDates[i].afterOpening) << tabDates[i].stored;
    }
    EXPECT_EQ(db.text("SELECT createdAt FROM session_record"), "2024-03-05 14:07:09.000");
    // Image dates keep the early form in the file, so reading an image has to accept it. The
    // createdAt check at the end of this test covers that.
    EXPECT_EQ(db.text("SELECT createdAt FROM image_record"), "2024-03-05T14:07:09Z");

    // Every one of those rows still lists, at the moment it stands for.
    const Moment base = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + 14h + 7min + 9s;
    auto tabs = opened.value()->recentTabs(10);
    ASSERT_TRUE(tabs.ok()) << tabs.error();
    std::vector<Moment> moments;
    for (const TabRecord& tab : tabs.value()) {
        moments.push_back(tab.savedAt);
    }
    // Compared as a set: listing follows the stored text, in which the leftover T form sorts
    // above the space form.
    std::sort(moments.begin(), moments.end());
    // In rising order these are the rewritten date with no milliseconds, then the ones ending in
    // .123 and .456, so a reader that dropped the fraction of either form would fail here.
    EXPECT_EQ(moments, (std::vector<Moment>{base, base + 123ms, base + 456ms}));
    auto images = opened.value()->recentImages(10);
    ASSERT_TRUE(images.ok()) << images.error();
    ASSERT_EQ(images.value().size(), 1u);
    EXPECT_EQ(images.value()[0].createdAt, base);
}

// --- Records ---------------------------------------------------------------------------------

TEST_F(DatabaseManagerTest, ColumnDefaultsFillWhatTheBridgeLeavesOut) {
    // Inserts with plain SQL and names only createdAt, so tabCount has to come from the column
    // default in the schema and not from a value in the C++ record.
    raw->exec("INSERT INTO session_record (createdAt) VALUES ('2024-03-05 14:07:09.000')");
    raw->bridgeTab(0ms);
    EXPECT_EQ(raw->text("SELECT tabCount FROM session_record"), "0");
    EXPECT_EQ(raw->text("SELECT sourceBrowser FROM tab_record"), "chrome");
    EXPECT_EQ(raw->text("SELECT wasBatchSaved FROM tab_record"), "0");
}

TEST_F(DatabaseManagerTest, InsertedRecordsComeBackWithTheirIdsAndEveryField) {
    const int64_t session = raw->session(1);
    TabRecord full = tabAt(nowMoment() - 1ms, "https://example.org/a?b=c");
    // The accented letters and the dash take several bytes each in UTF-8, so a length counted in
    // characters instead of bytes would cut the title.
    full.title = "Ünïcode — title";
    full.faviconURL = "https://example.org/favicon.ico";
    full.sourceBrowser = "drop";
    full.wasBatchSaved = true;
    full.sessionId = session;
    const TabRecord bare = tabAt(nowMoment() - 2ms);

    std::vector<TabRecord> inserted;
    for (const TabRecord& tab : {full, bare, bare}) {
        auto saved = store->insert(tab);
        ASSERT_TRUE(saved.ok()) << saved.error();
        ASSERT_TRUE(saved.value().id.has_value());
        // Takes over the new id and compares whole records, so a field that is lost or altered on
        // the way fails without a check of its own.
        TabRecord expected = tab;
        expected.id = saved.value().id;
        EXPECT_EQ(saved.value(), expected);
        inserted.push_back(saved.value());
    }
    // The same value twice is two rows.
    EXPECT_NE(inserted[1].id, inserted[2].id);

    auto listed = store->recentTabs(10);
    ASSERT_TRUE(listed.ok()) << listed.error();
    // full has the later time and comes first. The two bare tabs share one savedAt, so the tie
    // goes to the higher id and inserted[2] stands before inserted[1].
    EXPECT_EQ(listed.value(), (std::vector<TabRecord>{inserted[0], inserted[2], inserted[1]}));

    ImageRecord withThumbnail;
    withThumbnail.uuid = "0A1B2C3D-0000-4000-8000-000000000000";
    withThumbnail.originalFilename = "photo";
    withThumbnail.storedPath = "Images/0A1B2C3D-0000-4000-8000-000000000000.jpeg";
    // Above 4,294,967,295, the largest 32-bit value, so a size bound or read as a 32-bit number
    // would come back wrong.
    withThumbnail.fileSize = 5'000'000'000;
    withThumbnail.createdAt = nowMoment();
    // The zero byte in the middle would end the data early if it were handled as a C string, and
    // 0xff is never valid in UTF-8, so this comes back whole only as a blob.
    withThumbnail.thumbnailData = std::vector<uint8_t>{0x89, 'P', 0, 'N', 0xff};
    ImageRecord withoutThumbnail = withThumbnail;
    // An absent thumbnail must come back absent and not as an empty vector; comparing the whole
    // records below tells the two apart.
    withoutThumbnail.thumbnailData.reset();
    // One millisecond older than the first image, so the newest-first listing matches the order of
    // insertion and can be compared with images directly.
    withoutThumbnail.createdAt -= 1ms;

    std::vector<ImageRecord> images;
    for (const ImageRecord& image : {withThumbnail, withoutThumbnail}) {
        auto saved = store->insert(image);
        ASSERT_TRUE(saved.ok()) << saved.error();
        ASSERT_TRUE(saved.value().id.has_value());
        images.push_back(saved.value());
    }
    auto listedImages = store->recentImages(10);
    ASSERT_TRUE(listedImages.ok()) << listedImages.error();
    EXPECT_EQ(listedImages.value(), images);
}

TEST_F(DatabaseManagerTest, TabInAMissingSessionIsRefused) {
    TabRecord tab = tabAt(nowMoment());
    tab.sessionId = 999;
    auto saved = store->insert(tab);
    ASSERT_FALSE(saved.ok());
    // SQLite leaves foreign keys unchecked unless a connection turns them on, so this message also
    // shows that the store's connection does so.
    EXPECT_EQ(saved.error(), "Could not save the tab: FOREIGN KEY constraint failed");
    EXPECT_EQ(raw->integer("SELECT count(*) FROM tab_record"), 0);
}

TEST_F(DatabaseManagerTest, RecentTabsAreTheNewestFirstWithTiesToTheHigherId) {
    // 150 tabs in pairs saved at the same moment, inserted in shuffled order so that id order
    // and time order disagree.
    const Moment base = nowMoment() - 1h;
    std::vector<int> order(150);
    for (int i = 0; i < 150; ++i) {
        order[i] = i;
    }
    // The fixed seed starts the generator in the same state on each run, so a failure can be
    // repeated.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<TabRecord> all;
    for (int i : order) {
        // Integer division makes the pairs: 0 and 1 both land on second 0, 148 and 149 on second
        // 74. With base an hour back, the times all lie in the past.
        auto saved = store->insert(tabAt(base + std::chrono::seconds(i / 2)));
        ASSERT_TRUE(saved.ok()) << saved.error();
        all.push_back(saved.value());
    }
    // Works out the expected listing independently of the SQL: later time first, and for equal
    // times the higher id. The ids can be dereferenced because these are the records that insert
    // returned.
    std::sort(all.begin(), all.end(), [](const TabRecord& a, const TabRecord& b) {
        return a.savedAt != b.savedAt ? a.savedAt > b.savedAt : *a.id > *b.id;
    });

    auto newest = store->recentTabs(100);
    ASSERT_TRUE(newest.ok()) << newest.error();
    EXPECT_EQ(newest.value(), std::vector<TabRecord>(all.begin(), all.begin() + 100));

    EXPECT_EQ(store->recentTabs(1000).value().size(), 150u);
    EXPECT_TRUE(store->recentTabs(0).value().empty());
    // A negative LIMIT means no limit in SQLite, so passing -1 straight through would list all 150
    // tabs. The store has to turn it into an empty result.
    EXPECT_TRUE(store->recentTabs(-1).value().empty());
}

TEST_F(DatabaseManagerTest, RecentImagesAreTheNewestFirstWithTiesToTheHigherId) {
    const Moment moment = nowMoment();
    std::vector<ImageRecord> saved;
    for (Moment createdAt : {moment, moment - 1s, moment, moment + 1s}) {
        ImageRecord image;
        // The four images share one uuid and one stored path, which the table accepts: rows are
        // told apart by id alone.
        image.uuid = "U";
        image.storedPath = "Images/U.png";
        image.createdAt = createdAt;
        auto inserted = store->insert(image);
        ASSERT_TRUE(inserted.ok()) << inserted.error();
        saved.push_back(inserted.value());
    }
    auto newest = store->recentImages(3);
    ASSERT_TRUE(newest.ok()) << newest.error();
    // saved[3] is a second newer than the rest. saved[2] and saved[0] share a moment, so the later
    // insert goes first, and saved[1], the oldest, falls outside the limit of three.
    EXPECT_EQ(newest.value(), (std::vector<ImageRecord>{saved[3], saved[2], saved[0]}));
}

// --- Sessions and dropped links --------------------------------------------------------------

TEST_F(DatabaseManagerTest, DroppedLinkJoinsABridgeTabOnlyWithinTheWindow) {
    struct Case {
        std::chrono::minutes bridgeTabAge;
        bool joins;
    };
    // The two ages lie on either side of the window without touching its edge, so this test does
    // not fix the exact length.
    for (const Case& c : {Case{10min, true}, Case{40min, false}}) {
        SCOPED_TRACE(c.bridgeTabAge.count());
        // A new store per case, since the session and tabs of the first case would otherwise be
        // there for the second link to join.
        FreshStore fresh;
        DatabaseManager& db = *fresh.store;
        RawDb& side = *fresh.raw;
        const int64_t bridgeTab = side.bridgeTab(c.bridgeTabAge);

        const Moment before = nowMoment();
        auto saved = db.saveDroppedLink("https://drop.example/page", "Dropped", "drop.example",
                                        std::nullopt, nowMoment());
        ASSERT_TRUE(saved.ok()) << saved.error();
        const TabRecord& link = saved.value();
        EXPECT_EQ(link.url, "https://drop.example/page");
        EXPECT_EQ(link.title, "Dropped");
        EXPECT_EQ(link.domain, "drop.example");
        EXPECT_EQ(link.faviconURL, std::nullopt);
        EXPECT_EQ(link.sourceBrowser, "drop");
        EXPECT_FALSE(link.wasBatchSaved);
        EXPECT_GE(link.savedAt, before);
        EXPECT_EQ(db.recentTabs(1).value(), std::vector<TabRecord>{link});

        // Read from the side because the bridge tab's own row must change too: the session is
        // started when the link arrives, and the earlier tab is pulled into it. text() gives
        // "NULL" for a null column, which the other branch relies on.
        const std::string bridgeSession =
            side.text("SELECT sessionId FROM tab_record WHERE id = " + std::to_string(bridgeTab));
        if (c.joins) {
            ASSERT_TRUE(link.sessionId.has_value());
            EXPECT_EQ(bridgeSession, std::to_string(*link.sessionId));
            // One element in the result also means one session row; its count of 2 is the bridge
            // tab plus the link.
            EXPECT_EQ(side.column("SELECT tabCount FROM session_record"),
                      std::vector<std::string>{"2"});
            // The next link joins the same session.
            auto next = db.saveDroppedLink("https://drop.example/2", "Two", "drop.example",
                                           "https://icon/", nowMoment());
            ASSERT_TRUE(next.ok()) << next.error();
            EXPECT_EQ(next.value().sessionId, link.sessionId);
            EXPECT_EQ(side.column("SELECT tabCount FROM session_record"),
                      std::vector<std::string>{"3"});
        } else {
            EXPECT_EQ(link.sessionId, std::nullopt);
            EXPECT_EQ(bridgeSession, "NULL");
            EXPECT_EQ(side.integer("SELECT count(*) FROM session_record"), 0);
        }
    }
}

TEST_F(DatabaseManagerTest, DroppedLinkSurvivesFailingSessionSteps) {
    struct Case {
        const char* name;
        const char* trigger;
        bool saved;
        bool linkInSession;
        const char* sessionCounts;  // tabCount of every session row, comma separated
    };
    // Each trigger makes one step of the save fail with the message 'refused'. Losing the session
    // or its count is tolerated and the link is still saved; a refused link row fails the whole
    // call.
    const std::vector<Case> cases = {
        {"starting a session fails",
         "CREATE TRIGGER refuse BEFORE INSERT ON session_record "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
         true, false, "NULL"},
        {"counting the link fails",
         "CREATE TRIGGER refuse BEFORE UPDATE OF tabCount ON session_record "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
         true, true, "1"},
        // One transaction: a link that is not saved leaves no session behind either.
        {"saving the link fails",
         "CREATE TRIGGER refuse BEFORE INSERT ON tab_record WHEN NEW.sourceBrowser = 'drop' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
         false, false, "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshStore fresh;
        DatabaseManager& db = *fresh.store;
        RawDb& side = *fresh.raw;
        side.bridgeTab(10min);
        // Installed after the bridge tab is in place, so the trigger meets only the writes made by
        // saveDroppedLink.
        side.exec(c.trigger);

        auto saved = db.saveDroppedLink("https://drop.example/", "Dropped", "drop.example",
                                        std::nullopt, nowMoment());
        EXPECT_EQ(saved.ok(), c.saved) << saved.error();
        if (saved.ok()) {
            EXPECT_EQ(saved.value().sessionId.has_value(), c.linkInSession);
        } else {
            EXPECT_EQ(saved.error(), "Could not save the tab: refused");
        }
        // group_concat over no rows is null, so "NULL" here means that no session exists. In the
        // counting case the session keeps 1, for the bridge tab, although the link already carries
        // its id.
        EXPECT_EQ(side.text("SELECT group_concat(tabCount) FROM session_record"), c.sessionCounts);
        // A session either holds the bridge tab or was never made.
        EXPECT_EQ(side.text("SELECT count(*) FROM tab_record WHERE sessionId IS NOT NULL") != "0",
                  std::string(c.sessionCounts) != "NULL");
    }
}

// --- Deleting ----------------------------------------------------------------------------------

TEST_F(DatabaseManagerTest, DeletingATabRemovesOnlyItsRow) {
    const int64_t session = raw->session(1);
    auto only = store->insert([&] {
        TabRecord tab = tabAt(nowMoment());
        tab.sessionId = session;
        return tab;
    }());
    auto other = store->insert(tabAt(nowMoment()));
    ASSERT_TRUE(only.ok() && other.ok());

    // A record without an id succeeds and removes nothing, even though its url matches stored
    // rows. Deletion goes by id and not by content.
    EXPECT_TRUE(
        store->deleteTab(tabAt(nowMoment()), nowMoment()).ok());  // no id: nothing to delete
    EXPECT_EQ(raw->integer("SELECT count(*) FROM tab_record"), 2);

    ASSERT_TRUE(store->deleteTab(only.value(), nowMoment()).ok());
    EXPECT_EQ(store->recentTabs(10).value(), std::vector<TabRecord>{other.value()});
    // The session's count stays at 1 after its tab is gone, so tabCount tells how many tabs were
    // added and not how many are left.
    EXPECT_EQ(raw->column("SELECT tabCount FROM session_record"), std::vector<std::string>{"1"});
}

TEST_F(DatabaseManagerTest, DeletingAnImageLeavesItsFile) {
    const fs::path dropped = tmp.path() / "photo.png";
    writeFile(dropped, "picture");
    auto saved = store->saveDroppedImage(dropped, nullptr, nowMoment());
    ASSERT_TRUE(saved.ok()) << saved.error();
    ImageRecord sameFile = saved.value();
    // Clearing the id makes insert add a second row that points to the same stored file. Deleting
    // the first row must leave that file for the second.
    sameFile.id.reset();
    auto kept = store->insert(sameFile);
    ASSERT_TRUE(kept.ok()) << kept.error();

    EXPECT_TRUE(store->deleteImage(ImageRecord{}, nowMoment()).ok());  // no id: nothing to delete
    EXPECT_EQ(raw->integer("SELECT count(*) FROM image_record"), 2);

    ASSERT_TRUE(store->deleteImage(saved.value(), nowMoment()).ok());
    EXPECT_EQ(store->recentImages(10).value(), std::vector<ImageRecord>{kept.value()});
    EXPECT_TRUE(fs::exists(dataDir / saved.value().storedPath));
}

// --- Dropped images --------------------------------------------------------------------------

bool isUpperCaseUuid(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        if (dash ? c != '-'
                 : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

TEST_F(DatabaseManagerTest, DroppedImageIsCopiedUnderAFreshUuid) {
    struct Case {
        const char* fileName;
        const char* ext;
        const char* originalFilename;
    };
    // The split is at the last dot, so "archive.tar.gz" keeps "archive.tar" as its name and "gz"
    // as its extension. A name without a dot is stored with "png".
    const std::vector<Case> cases = {
        {"photo.jpeg", "jpeg", "photo"},
        {"README", "png", "README"},
        {"archive.tar.gz", "gz", "archive.tar"},
    };
    std::set<std::string> uuids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const fs::path dropped = tmp.path() / c.fileName;
        const std::string content = std::string("bytes of ") + c.fileName;
        writeFile(dropped, content);

        fs::path thumbnailFrom;
        const Moment before = nowMoment();
        auto saved = store->saveDroppedImage(
            dropped,
            [&](const fs::path& copy) {
                // Notes which path the callback was given. The check below wants the copy inside
                // the data folder, not the dropped file, and also shows that the callback ran
                // before the save returned.
                thumbnailFrom = copy;
                return std::optional<std::vector<uint8_t>>({1, 2, 3});
            },
            nowMoment());
        ASSERT_TRUE(saved.ok()) << saved.error();
        const ImageRecord& image = saved.value();

        EXPECT_TRUE(isUpperCaseUuid(image.uuid)) << image.uuid;
        // insert reports false for a value already in the set, so a uuid used twice across the
        // cases fails here.
        EXPECT_TRUE(uuids.insert(image.uuid).second);
        EXPECT_EQ(image.storedPath, "Images/" + image.uuid + "." + c.ext);
        EXPECT_EQ(image.originalFilename, c.originalFilename);
        EXPECT_EQ(image.fileSize, static_cast<int64_t>(content.size()));
        EXPECT_GE(image.createdAt, before);
        EXPECT_EQ(image.thumbnailData, (std::vector<uint8_t>{1, 2, 3}));

        const fs::path copy = dataDir / image.storedPath;
        EXPECT_EQ(thumbnailFrom, copy);
        EXPECT_EQ(bytesOf(copy), bytesOf(dropped));
        EXPECT_TRUE(fs::exists(dropped));
        EXPECT_EQ(store->recentImages(1).value(), std::vector<ImageRecord>{image});
    }
}

TEST_F(DatabaseManagerTest, FailedImageSaveLeavesNoCopyAndNoRow) {
    struct Case {
        const char* name;
        std::function<fs::path(RawDb&)> arrange;  // returns the dropped file
        std::string error;
    };
    const fs::path present = tmp.path() / "present.png";
    writeFile(present, "picture");
    // The cases share one store, so their order matters: the trigger stays once it is created and
    // would also refuse rows in any case placed after it.
    const std::vector<Case> cases = {
        {"dropped file is gone", [&](RawDb&) { return tmp.path() / "gone.png"; },
         "Could not copy " + (tmp.path() / "gone.png").string() +
             " into the images folder: No such file or directory"},
        {"dropped thing is a folder",
         [&](RawDb&) {
             fs::create_directories(tmp.path() / "folder.png");
             return tmp.path() / "folder.png";
         },
         "Could not copy " + (tmp.path() / "folder.png").string() + " into the images folder: "},
        {"row is refused",
         [&](RawDb& side) {
             side.exec(
                 "CREATE TRIGGER refuse BEFORE INSERT ON image_record "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
             return present;
         },
         "Could not save the image: refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dropped = c.arrange(*raw);
        auto saved = store->saveDroppedImage(dropped, nullptr, nowMoment());
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().substr(0, c.error.size()), c.error) << saved.error();
        // Also holds if the images folder was never made, because filesIn treats a missing folder
        // as empty.
        EXPECT_TRUE(filesIn(dataDir / "Images").empty());
        EXPECT_EQ(raw->integer("SELECT count(*) FROM image_record"), 0);
    }
    EXPECT_TRUE(fs::exists(present));
}

TEST_F(DatabaseManagerTest, ImagesFolderThatCannotBeMadeFailsOnlyImageSaves) {
    // Possible because opening the store does not create the images folder, so the name is still
    // free for a plain file.
    writeFile(dataDir / "Images", "in the way");
    const fs::path dropped = tmp.path() / "photo.png";
    writeFile(dropped, "picture");

    auto saved = store->saveDroppedImage(dropped, nullptr, nowMoment());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Could not create the images folder " + (dataDir / "Images").string() +
                                 ": Not a directory");
    // Links need no images folder, so the same store must go on saving them while images fail.
    EXPECT_TRUE(store
                    ->saveDroppedLink("https://example.org/", "Example", "example.org",
                                      std::nullopt, nowMoment())
                    .ok());

    // Once the way is clear the folder is made after all.
    fs::remove(dataDir / "Images");
    // The earlier failure must not be remembered: the folder is tried again on the next save.
    EXPECT_TRUE(store->saveDroppedImage(dropped, nullptr, nowMoment()).ok());
}

// --- Two writers -------------------------------------------------------------------------------

TEST_F(DatabaseManagerTest, TwoStoresWritingTheSameFileAtOnceLandEveryRow) {
    // Opens the data folder a second time while the fixture's store still holds it, which gives
    // two independent connections to one file. The migrations are already recorded by then.
    auto second = DatabaseManager::open(dataDir, std::chrono::system_clock::now());
    ASSERT_TRUE(second.ok()) << second.error();
    constexpr int kEach = 200;
    std::vector<std::string> failures;
    std::mutex mutex;
    auto feed = [&](DatabaseManager& db, const std::string& host) {
        for (int i = 0; i < kEach; ++i) {
            auto saved = db.saveDroppedLink("https://" + host + "/" + std::to_string(i), "t", host,
                                            std::nullopt, nowMoment());
            if (!saved.ok()) {
                // Both threads append to the same vector. The database calls stay outside the
                // lock, so the two stores really do compete for the file.
                std::lock_guard lock(mutex);
                failures.push_back(saved.error());
            }
        }
    };
    // std::thread copies its arguments, so the stores are passed by std::ref. Each thread works on
    // a store of its own.
    std::thread a(feed, std::ref(*store), "a.example");
    std::thread b(feed, std::ref(*second.value()), "b.example");
    // Both threads must be done before failures is read without the lock and the rows are counted.
    a.join();
    b.join();

    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty vector.
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
    EXPECT_EQ(raw->integer("SELECT count(DISTINCT id) FROM tab_record"), 2 * kEach);
    // However the two interleaved, every tab in a session was counted in it exactly once.
    EXPECT_EQ(raw->integer("SELECT total(tabCount) FROM session_record"),
              raw->integer("SELECT count(*) FROM tab_record WHERE sessionId IS NOT NULL"));
}

}  // namespace
}  // namespace grubble
