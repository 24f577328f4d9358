// Storing an import: one transaction, duplicates and foreign schemes skipped and counted,
// groups into sessions, the file's order kept, image files copied, a dry run that writes nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "shared/DataDirectory.h"
#include "shared/SqliteStatement.h"
#include "store/DatabaseManager.h"
#include "transfer/Importer.h"

namespace grubble {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The moment of every import here, 14 December 2026 at 09:00 UTC. Tabs without a date of their own
// take it.
const Moment kNow = Moment(std::chrono::sys_days(std::chrono::year(2026) / 12 / 14)) + 9h;
// A date as a file would give it, years before kNow, so dated tabs are listed after undated ones.
const Moment kThen = Moment(std::chrono::sys_days(std::chrono::year(2019) / 5 / 1)) + 13h;

// Leaving out the moment means the file gave none, which changes both how duplicates are found and
// what savedAt becomes.
ImportTab link(std::string url, std::string title = "t", std::optional<Moment> at = {}) {
    ImportTab tab;
    tab.url = std::move(url);
    tab.title = std::move(title);
    tab.savedAt = at;
    return tab;
}

// Leaves namedSession unset, so the number of tabs stored decides whether a session is made.
ImportGroup group(std::vector<ImportTab> tabs) {
    ImportGroup made;
    made.tabs = std::move(tabs);
    return made;
}

class ImporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = DatabaseManager::open(dir.path(), std::chrono::system_clock::now());
        ASSERT_TRUE(opened.ok()) << opened.error();
        store = std::move(opened).value();
    }

    // Treats a failed import as a test failure and returns zero counts, so the caller's checks can
    // go on. A test that expects a failure has to call storeImport itself.
    ImportCounts import(const ImportBatch& batch, bool dryRun = false) {
        const StoreResult<ImportCounts> counts = storeImport(*store, batch, kNow, dryRun);
        EXPECT_TRUE(counts.ok()) << counts.error();
        return counts.ok() ? counts.value() : ImportCounts{};
    }

    // Listed tabs, newest first, as the archive shows them.
    std::vector<TabRecord> tabs() { return store->recentTabs(1000).value(); }

    int64_t scalar(const std::string& query) {
        return store->pool()
            .read([&](sqlite3* db) -> StoreResult<int64_t> {
                SqliteStatement statement(db, query);
                statement.step();
                return statement.int64At(0);
            })
            .value();
    }

    // Declared before the store, so it is destroyed after it and the database is gone before its
    // folder.
    testing::TempDir dir;
    std::unique_ptr<DatabaseManager> store;
};

TEST_F(ImporterTest, OnlyPageAndFileLinksAreTakenTheRestCounted) {
    struct Case {
        const char* url;
        bool taken;
    } cases[] = {
        {"https://example.org/a", true},
        {"HTTP://EXAMPLE.ORG/B", true},
        {"ftp://files.example.org/c", true},
        {"file:///home/me/notes.txt", true},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"chrome://settings", false},
        {"about:blank", false},
        {"mailto:me@example.org", false},
        {"no scheme at all", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ImportBatch batch;
        batch.groups.push_back(group({link(c.url)}));
        const ImportCounts counts = import(batch);
        EXPECT_EQ(counts.tabs, c.taken ? 1 : 0);
        EXPECT_EQ(counts.skipped, c.taken ? 0 : 1);
    }
    EXPECT_EQ(tabs().size(), 4u);
}

TEST_F(ImporterTest, ATabAlreadyHeldIsSkippedByAddressAndMomentOrByAddressWithoutOne) {
    ImportBatch first;
    first.groups.push_back(group({link("https://dated.example/", "d", kThen)}));
    first.groups.push_back(group({link("https://undated.example/", "u")}));
    first.groups.push_back(group({link("https://trashed.example/", "x", kThen)}));
    ASSERT_EQ(import(first).tabs, 3);
    // A tab in the trash is still held: putting it back must not show it twice.
    const TabRecord trashed = tabs().back();
    ASSERT_EQ(trashed.url, "https://trashed.example/");
    ASSERT_TRUE(store->deleteTab(trashed, kNow).ok());

    struct Case {
        const char* what;
        ImportTab tab;
        bool added;
    } cases[] = {
        {"the same address and moment", link("https://dated.example/", "other", kThen), false},
        {"the same address a second later", link("https://dated.example/", "d", kThen + 1s), true},
        {"a held address without a moment", link("https://dated.example/", "d"), false},
        {"an undated one again", link("https://undated.example/", "u"), false},
        {"one in the trash", link("https://trashed.example/", "x", kThen), false},
        {"a new one", link("https://new.example/", "n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportBatch batch;
        batch.groups.push_back(group({c.tab}));
        const ImportCounts counts = import(batch);
        EXPECT_EQ(counts.tabs, c.added ? 1 : 0);
        EXPECT_EQ(counts.skipped, c.added ? 0 : 1);
    }
}

TEST_F(ImporterTest, AFileImportedTwiceAddsNothingTheSecondTimeAndOneLinkTwiceIsOneTab) {
    ImportBatch batch;
    // The first address comes twice within one group, so duplicates have to be looked for among
    // the tabs of the same import as well as among those stored earlier.
    batch.groups.push_back(group({link("https://a.example/", "a"), link("https://b.example/", "b"),
                                  link("https://a.example/", "a again")}));
    batch.groups.push_back(group({link("https://c.example/", "c", kThen)}));
    const ImportCounts once = import(batch);
    EXPECT_EQ(once.tabs, 3);
    EXPECT_EQ(once.skipped, 1);
    const ImportCounts twice = import(batch);
    EXPECT_EQ(twice.tabs, 0);
    // All four links count now: the three that were stored and the repeated one, which is skipped
    // on each run.
    EXPECT_EQ(twice.skipped, 4);
    EXPECT_EQ(tabs().size(), 3u);
}

TEST_F(ImporterTest, GroupsOfTwoOrMoreBecomeSessionsInTheFilesOrder) {
    ImportBatch batch;
    batch.groups.push_back(
        group({link("https://one.example/", "1"), link("https://two.example/", "2"),
               link("https://three.example/", "3")}));
    batch.groups.push_back(group({link("https://lone.example/", "lone")}));
    // What remains of a group after skipping decides: one left is a lone tab.
    batch.groups.push_back(
        group({link("javascript:void(0)", "x"), link("https://left.example/", "left")}));
    ImportGroup named = group({link("https://named.example/", "named", kThen)});
    named.namedSession = true;
    named.sessionCreatedAt = kThen - 1h;
    batch.groups.push_back(named);
    import(batch);

    const std::vector<TabRecord> listed = tabs();
    std::vector<std::string> titles;
    for (const TabRecord& tab : listed) {
        titles.push_back(tab.title);
    }
    // Undated tabs all take the import's moment and still read in the file's order.
    EXPECT_EQ(titles, (std::vector<std::string>{"1", "2", "3", "lone", "left", "named"}));
    ASSERT_TRUE(listed[0].sessionId);
    EXPECT_EQ(listed[1].sessionId, listed[0].sessionId);
    EXPECT_EQ(listed[2].sessionId, listed[0].sessionId);
    EXPECT_FALSE(listed[3].sessionId);
    EXPECT_FALSE(listed[4].sessionId);
    ASSERT_TRUE(listed[5].sessionId);
    EXPECT_EQ(scalar("SELECT tabCount FROM session_record WHERE id = " +
                     std::to_string(*listed[0].sessionId)),
              3);
    EXPECT_EQ(scalar("SELECT createdAt = '" + formatDateText(kThen - 1h) +
                     "' FROM session_record WHERE id = " + std::to_string(*listed[5].sessionId)),
              1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM session_record"), 2);
}

TEST_F(ImporterTest, WhatTheFileLeavesEmptyIsFilledInAndWhatItGivesIsKept) {
    ImportTab given = link("https://www.news.www.example.com/x", "News", kThen);
    ImportTab full = link("https://full.example/", "Full", kThen);
    full.domain = "kept.example";
    full.faviconURL = "https://full.example/icon.png";
    full.sourceBrowser = "firefox";
    full.wasBatchSaved = true;
    ImportBatch batch;
    batch.groups.push_back(group({given}));
    batch.groups.push_back(group({full}));
    import(batch);
    const std::vector<TabRecord> listed = tabs();
    ASSERT_EQ(listed.size(), 2u);
    // Both tabs share one moment, so they are told apart by title and the test does not rest on
    // their order.
    const TabRecord& news = listed[0].title == "News" ? listed[0] : listed[1];
    const TabRecord& kept = listed[0].title == "News" ? listed[1] : listed[0];
    // One leading "www." goes, the rest of the host stays.
    EXPECT_EQ(news.domain, "news.www.example.com");
    // The value filled in when the file names no browser.
    EXPECT_EQ(news.sourceBrowser, "import");
    EXPECT_EQ(news.savedAt, kThen);
    EXPECT_EQ(kept.domain, "kept.example");
    EXPECT_EQ(kept.faviconURL, full.faviconURL);
    EXPECT_EQ(kept.sourceBrowser, "firefox");
    EXPECT_TRUE(kept.wasBatchSaved);
}

TEST_F(ImporterTest, ImagesAreCopiedInOnceAndAFailureLeavesNothingAtAll) {
    testing::TempDir source;
    std::ofstream(source.path() / "photo.png") << "picture bytes";
    ImportImage image;
    image.uuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    image.originalFilename = "photo.png";
    image.file = source.path() / "photo.png";
    image.fileSize = 13;
    image.createdAt = kThen;
    image.thumbnailData = std::vector<uint8_t>{1, 2, 3};
    ImportBatch batch;
    batch.groups.push_back(group({link("https://with-image.example/", "t", kThen)}));
    batch.images.push_back(image);

    const ImportCounts counts = import(batch);
    EXPECT_EQ(counts.images, 1);
    const std::vector<ImageRecord> images = store->recentImages(10).value();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].uuid, image.uuid);
    EXPECT_EQ(images[0].thumbnailData, image.thumbnailData);
    const std::optional<fs::path> copy = store->storedFile(images[0]);
    ASSERT_TRUE(copy);
    std::ifstream in(*copy);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "picture bytes");
    EXPECT_EQ(import(batch).images, 0);  // the same uuid again

    // A batch whose image cannot be copied stores none of its tabs and leaves no copy behind.
    ImportBatch broken;
    broken.groups.push_back(group({link("https://never.example/", "n", kThen)}));
    ImportImage missing = image;
    missing.uuid = "1F8FAD5B-D9CB-469F-A165-70867728950E";
    missing.file = source.path() / "gone.png";
    broken.images.push_back(missing);
    const size_t filesBefore = size_t(std::distance(
        fs::directory_iterator(dir.path() / kImagesFolderName), fs::directory_iterator()));
    EXPECT_FALSE(storeImport(*store, broken, kNow).ok());
    EXPECT_EQ(tabs().size(), 1u);
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir.path() / kImagesFolderName),
                                   fs::directory_iterator())),
              filesBefore);
}

TEST_F(ImporterTest, ADryRunCountsTheSameAndWritesNothing) {
    testing::TempDir source;
    std::ofstream(source.path() / "p.png") << "p";
    ImportImage image;
    image.uuid = "2F8FAD5B-D9CB-469F-A165-70867728950E";
    image.file = source.path() / "p.png";
    image.createdAt = kThen;
    ImportBatch batch;
    batch.groups.push_back(
        group({link("https://a.example/"), link("https://b.example/"), link("about:blank")}));
    batch.images.push_back(image);
    const ImportCounts dry = import(batch, true);
    EXPECT_EQ(dry.tabs, 2);
    EXPECT_EQ(dry.images, 1);
    EXPECT_EQ(dry.skipped, 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tab_record"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM session_record"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM image_record"), 0);
    EXPECT_FALSE(fs::exists(dir.path() / kImagesFolderName) &&
                 !fs::is_empty(dir.path() / kImagesFolderName));
    const ImportCounts real = import(batch);
    EXPECT_EQ(real.tabs, dry.tabs);
    EXPECT_EQ(real.images, dry.images);
    EXPECT_EQ(real.skipped, dry.skipped);
}

TEST(ImportSummary, TheLastLineReadsAsTheCommandLinePrintsIt) {
    // The values are tabs, images and skipped, in that order.
    EXPECT_EQ(importSummaryLine({120, 2, 3}), "Imported 120 tabs and 2 images, skipped 3.");
}

}  // namespace
}  // namespace grubble
