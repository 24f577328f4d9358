// Search over the whole archive: the fold, what a typed text finds (FTS syntax and LIKE
// wildcards as plain text), pages against a brute-force answer, the trash and the purge, tabs
// the real bridge stored while no app ran, and cancelling from another thread.
#include "store/SearchIndex.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BridgeProcess.h"
#include "RawDb.h"
#include "TempDir.h"
#include "shared/DataDirectory.h"
#include "shared/DateText.h"
#include "shared/SqliteStatement.h"
#include "store/DatabaseManager.h"
#include "store/TextFold.h"

namespace grubble {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RawDb;

const Moment kBase = Moment(std::chrono::sys_days(std::chrono::year(2025) / 6 / 1)) + 9h;

// A migrated store on a folder of its own, its search index, and a plain connection.
class SearchIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = DatabaseManager::open(dir.path(), std::chrono::system_clock::now());
        ASSERT_TRUE(opened.ok()) << opened.error();
        store = std::move(opened).value();
        index = std::make_unique<SearchIndex>(store->pool());
        raw = std::make_unique<RawDb>(dir.path() / kDatabaseFileName);
    }

    TabRecord add(const std::string& title, const std::string& domain, const std::string& url,
                  Moment savedAt) {
        TabRecord tab;
        tab.title = title;
        tab.domain = domain;
        tab.url = url;
        tab.savedAt = savedAt;
        auto saved = store->insert(tab);
        EXPECT_TRUE(saved.ok()) << saved.error();
        return saved.ok() ? saved.value() : tab;
    }

    int catchUp() {
        auto indexed = index->catchUp();
        EXPECT_TRUE(indexed.ok()) << indexed.error();
        return indexed.ok() ? indexed.value() : -1;
    }

    // Titles of the first page (of up to 100), newest first.
    std::vector<std::string> titles(const std::string& text) {
        auto page = index->search(text, std::nullopt, 100);
        EXPECT_TRUE(page.ok()) << text << ": " << page.error();
        std::vector<std::string> out;
        if (page.ok()) {
            for (const TabRecord& tab : page->tabs) {
                out.push_back(tab.title);
            }
        }
        return out;
    }

    int64_t count(const std::string& text) {
        auto counted = index->countMatches(text);
        EXPECT_TRUE(counted.ok()) << text << ": " << counted.error();
        return counted.ok() ? counted.value() : -1;
    }

    testing::TempDir dir;
    std::unique_ptr<DatabaseManager> store;
    std::unique_ptr<SearchIndex> index;
    std::unique_ptr<RawDb> raw;
};

// ---------------------------------------------------------------------------------------------
// The fold

TEST(TextFoldTest, FoldsCaseCompatibilityFormsAndAccentsAndKeepsTheRest) {
    struct Case {
        const char* text;
        const char* folded;
    };
    const std::vector<Case> cases = {
        {"Crème Brûlée", "creme brulee"},
        {"Straße", "strasse"},
        {"STRASSE", "strasse"},
        {"ẞ", "ss"},
        {"ΟΔΥΣΣΕΥΣ", "οδυσσευσ"},
        {"οδυσσεύς", "οδυσσευσ"},
        {"İstanbul", "istanbul"},
        {"ﬁle", "file"},
        {"Ｗｉｄｅ", "wide"},
        {"soft\u00ADhyphen", "softhyphen"},
        {"한국어", "한국어"},
        {"🦊 Fox", "🦊 fox"},
        {"❤️", "❤"},
        {"https://Example.COM/Path?Q=1", "https://example.com/path?q=1"},
        {"", ""},
        // Bytes that are not UTF-8 become replacement characters, never a crash.
        {"ab\xff\xfe cd", "ab\uFFFD\uFFFD cd"},
        {"tail\xe2\x82", "tail\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(foldForSearch(c.text), c.folded) << c.text;
    }
}

// ---------------------------------------------------------------------------------------------
// What a typed text finds

TEST_F(SearchIndexTest, FindsTitleDomainOrUrlContainingTheTextIgnoringCaseAndAccents) {
    const std::vector<std::array<const char*, 3>> tabs = {
        {"ΟΔΥΣΣΕΥΣ — Ομήρου", "el.wikipedia.org", "https://el.wikipedia.org/wiki/Odyssey"},
        {"Straße der Pariser Kommune", "de.wikipedia.org", "https://de.wikipedia.org/wiki/K"},
        {"Crème brûlée recipe", "www.marmiton.org", "https://www.marmiton.org/recettes/42"},
        {"Creme of the crop", "example.com", "https://example.com/a"},
        {"🦊 Foxes of the north", "nature.example", "https://nature.example/foxes"},
        {"He said \"hello\" twice", "quotes.example", "https://quotes.example/q"},
        {"100% pure juice", "shop.example", "https://shop.example/juice"},
        {"snake_case naming", "style.example", "https://style.example/naming"},
        {"C++ OR Rust?", "lang.example", "https://lang.example/compare"},
        {"NEAR(a b) operator", "fts.example", "https://fts.example/near"},
        {"co-op games *best*", "games.example", "https://games.example/list"},
        {"Video", "www.youtube.com", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
        {"Kernel news", "lwn.net", "https://lwn.net/Articles/912345/"},
        {"key:value ^caret", "syntax.example", "https://syntax.example/k"},
        // Holds every trigram the index looks "the crop" up by, but not the text.
        {"Crops by the crag", "farm.example", "https://farm.example/crops"},
    };
    for (size_t i = 0; i < tabs.size(); ++i) {
        add(tabs[i][0], tabs[i][1], tabs[i][2], kBase + std::chrono::minutes(i));
    }
    // In the trash: found by nothing.
    const TabRecord trashed =
        add("Crème in the trash", "example.com", "https://example.com/t", kBase + 1h);
    ASSERT_TRUE(store->deleteTab(trashed, nowMoment()).ok());
    // Newer tabs that match none of the texts, enough that a rare text is not found among the
    // newest rows read one by one and has to be looked up in the trigram index.
    constexpr int kFiller = 3000;
    {
        raw->exec("BEGIN");
        SqliteStatement insert(raw->get(),
                               "INSERT INTO tab_record (url, title, domain, savedAt) "
                               "VALUES (?, ?, 'filler.example', ?)");
        for (int i = 0; i < kFiller; ++i) {
            insert.reset();
            insert.bind(1, "https://filler.example/" + std::to_string(i));
            insert.bind(2, "Filler " + std::to_string(i));
            insert.bind(3, formatDateText(kBase + 2h + std::chrono::seconds(i)));
            ASSERT_TRUE(insert.run()) << sqlite3_errmsg(raw->get());
        }
        raw->exec("COMMIT");
    }
    ASSERT_EQ(catchUp(), int(tabs.size()) + 1 + kFiller);

    struct Case {
        const char* typed;
        std::vector<std::string> found;  // newest first
    };
    const std::string greek = tabs[0][0], strasse = tabs[1][0], brulee = tabs[2][0],
                      creme = tabs[3][0], fox = tabs[4][0], quote = tabs[5][0],
                      percent = tabs[6][0], snake = tabs[7][0], orRust = tabs[8][0],
                      nearOp = tabs[9][0], coop = tabs[10][0], video = tabs[11][0],
                      kernel = tabs[12][0], keyValue = tabs[13][0];
    const std::vector<Case> cases = {
        {"οδυσσευς", {greek}},
        {"οδυσσεύς", {greek}},
        {"Οδυσσεύς", {greek}},
        {"STRASSE", {strasse}},
        {"strasse", {strasse}},
        {"straße", {strasse}},
        {"creme", {creme, brulee}},
        {"crème", {creme, brulee}},
        {"CRÈME BRÛLÉE", {brulee}},
        {"CRÈ", {creme, brulee}},
        {"the crop", {creme}},
        // One and two characters: no trigram, read row by row.
        {"+", {orRust}},
        {"?", {video, orRust}},
        {"🦊", {fox}},
        {"++", {orRust}},
        {"ée", {brulee}},
        // A URL fragment, a domain, an emoji with text.
        {"watch?v=DQW4", {video}},
        {"LWN.NET", {kernel}},
        {"🦊 fox", {fox}},
        // Quotes, LIKE's wildcards and FTS syntax are only text.
        {"\"hello\"", {quote}},
        {"\"", {quote}},
        {"0% p", {percent}},
        {"%", {percent}},
        {"_", {snake}},
        {"e_c", {snake}},
        {"a%e", {}},
        {"s_a", {}},
        {" OR ", {orRust}},
        {"NEAR(", {nearOp}},
        {"a b)", {nearOp}},
        {"co-op", {coop}},
        {"-op", {coop}},
        {"*best*", {coop}},
        {":va", {keyValue}},
        {"^ca", {keyValue}},
        {"OR NEAR(\"", {}},
        {"\")", {}},
        {"AND", {}},
        {"zzz", {}},
        {"nothing like this", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titles(c.typed), c.found) << "typed: " << c.typed;
        EXPECT_EQ(count(c.typed), int64_t(c.found.size())) << "typed: " << c.typed;
    }
}

// ---------------------------------------------------------------------------------------------
// Pages against the brute-force answer

// 10,000 tabs as the bridge writes them, in one transaction: saved in threes at the same
// moment (ties broken by id), the last 200 imported with older dates than all the rest (ids
// out of date order), every ninth in the trash. Needles of every kind: common, spread thin,
// rare, mostly among the oldest rows, short. Every page of every needle is compared with an
// answer computed here row by row.
TEST_F(SearchIndexTest, PagesFollowEachOtherNewestFirstAndTogetherAreTheWholeAnswer) {
    constexpr int kRows = 10'000;
    constexpr int kImported = 200;
    {
        raw->exec("BEGIN");
        SqliteStatement insert(raw->get(),
                               "INSERT INTO tab_record (url, title, domain, savedAt, deletedAt) "
                               "VALUES (?, ?, ?, ?, ?)");
        for (int i = 1; i <= kRows; ++i) {
            std::string title = "Row " + std::to_string(i);
            if (i % 50 == 0) {
                title += " medium";
            }
            if (i % 2500 == 7) {
                title += " rarity";
            }
            if (i <= 200 || i > kRows - kImported || i % 1000 == 500) {
                title += " oldtimer";
            }
            if (i % 7 == 0) {
                title += " Crème";
            }
            const Moment savedAt = i > kRows - kImported
                                       ? kBase - std::chrono::seconds(kRows - i + 1)
                                       : kBase + std::chrono::seconds(i / 3);
            insert.reset();
            insert.bind(1, "https://site.example/" + std::to_string(i));
            insert.bind(2, title);
            insert.bind(3, "site" + std::to_string(i % 10) + ".example");
            insert.bind(4, formatDateText(savedAt));
            insert.bind(5, i % 9 == 0 ? std::optional<std::string>(formatDateText(kBase + 1h))
                                      : std::nullopt);
            ASSERT_TRUE(insert.run()) << sqlite3_errmsg(raw->get());
        }
        raw->exec("COMMIT");
    }
    // Several write transactions' worth; a second catch-up finds nothing new.
    ASSERT_EQ(catchUp(), kRows);
    EXPECT_EQ(catchUp(), 0);
    EXPECT_TRUE(raw->indexIntact());

    struct Stored {
        int64_t id;
        std::string savedAt;
        std::string folded[3];
        bool listed;
    };
    std::vector<Stored> rows;
    {
        SqliteStatement all(raw->get(),
                            "SELECT id, savedAt, title, domain, url, deletedAt IS NULL "
                            "FROM tab_record");
        while (all.step() == SQLITE_ROW) {
            rows.push_back({all.int64At(0),
                            all.textAt(1),
                            {foldForSearch(all.textAt(2)), foldForSearch(all.textAt(3)),
                             foldForSearch(all.textAt(4))},
                            all.int64At(5) != 0});
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Stored& a, const Stored& b) {
        return a.savedAt != b.savedAt ? a.savedAt > b.savedAt : a.id > b.id;
    });
    const auto expected = [&](const std::string& typed) {
        const std::string needle = foldForSearch(typed);
        std::vector<int64_t> ids;
        for (const Stored& row : rows) {
            if (row.listed && std::any_of(std::begin(row.folded), std::end(row.folded),
                                          [&](const std::string& text) {
                                              return text.find(needle) != std::string::npos;
                                          })) {
                ids.push_back(row.id);
            }
        }
        return ids;
    };

    struct Case {
        const char* typed;
        std::vector<int> pageSizes;
    };
    const std::vector<Case> cases = {
        {"CRÈME", {50, 1000}},      // one row in seven
        {"medium", {3, 50, 1000}},  // one row in fifty
        {"ium", {50}},              // the same, one trigram
        {"rarity", {1, 2, 50}},     // four rows
        {"oldtimer", {50, 1000}},   // mostly the oldest rows, a few in between
        {"row 12", {7, 500}},       // a prefix of many titles
        {"ow", {1000}},             // two characters, every row
        {"di", {25}},               // two characters, one row in fifty
        {"qz", {}},                 // two characters, nowhere
        {"nowhere at all", {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::vector<int64_t> answer = expected(c.typed);
        EXPECT_EQ(count(c.typed), int64_t(answer.size()));
        std::vector<int> pageSizes = c.pageSizes;
        pageSizes.push_back(20'000);  // all at once
        for (const int pageSize : pageSizes) {
            SCOPED_TRACE("pages of " + std::to_string(pageSize));
            std::vector<int64_t> paged;
            std::optional<TabCursor> after;
            for (int pages = 0; pages <= kRows; ++pages) {
                auto page = index->search(c.typed, after, pageSize);
                ASSERT_TRUE(page.ok()) << page.error();
                ASSERT_LE(page->tabs.size(), size_t(pageSize));
                ASSERT_TRUE(pages == 0 || !page->tabs.empty()) << "more was promised";
                for (const TabRecord& tab : page->tabs) {
                    paged.push_back(tab.id.value());
                    EXPECT_FALSE(tab.deletedAt.has_value());
                }
                if (!page->more) {
                    break;
                }
                ASSERT_EQ(page->tabs.size(), size_t(pageSize)) << "a short page that has more";
                after = TabCursor{page->tabs.back().savedAt, page->tabs.back().id.value()};
            }
            EXPECT_EQ(paged, answer);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The trash and the purge

TEST_F(SearchIndexTest, TrashHidesATabPutBackReturnsItAndThePurgeTakesItOutOfTheIndex) {
    add("Alpha crème", "a.example", "https://a.example/", kBase);
    const TabRecord beta = add("Beta crème", "b.example", "https://b.example/", kBase + 1min);
    ASSERT_EQ(catchUp(), 2);
    const std::vector<std::string> both = {"Beta crème", "Alpha crème"};
    const std::vector<std::string> alphaOnly = {"Alpha crème"};
    ASSERT_EQ(titles("creme"), both);

    ASSERT_TRUE(store->deleteTab(beta, nowMoment()).ok());
    EXPECT_EQ(titles("creme"), alphaOnly);
    EXPECT_EQ(count("creme"), 1);
    EXPECT_EQ(titles("beta"), std::vector<std::string>{});
    // Deleting only marks the row: its text stays indexed for putting back.
    EXPECT_EQ(
        raw->integer("SELECT count(*) FROM tab_search WHERE id = " + std::to_string(*beta.id)), 1);

    ASSERT_EQ(store->putBack({{*beta.id}, {}}).value(), 1);
    EXPECT_EQ(titles("creme"), both);
    EXPECT_EQ(count("creme"), 2);
    EXPECT_EQ(catchUp(), 0) << "put back needs no indexing";

    // A tab deleted and purged before it was ever indexed: the purge does not trip, and no
    // later catch-up brings it back.
    const TabRecord never =
        add("Never indexed crème", "n.example", "https://n.example/", kBase + 2min);
    ASSERT_TRUE(store->deleteTab(beta, nowMoment()).ok());
    ASSERT_TRUE(store->deleteTab(never, nowMoment()).ok());
    auto purged = store->purgeTrash(std::nullopt);
    ASSERT_TRUE(purged.ok()) << purged.error();
    EXPECT_EQ(purged->rows, 2);
    EXPECT_EQ(catchUp(), 0);
    EXPECT_EQ(titles("creme"), alphaOnly);
    EXPECT_EQ(count("creme"), 1);
    EXPECT_EQ(raw->integer("SELECT count(*) FROM tab_search"), 1);
    EXPECT_EQ(raw->integers("SELECT rowid FROM tab_search_index WHERE tab_search_index MATCH "
                            "'\"eta\"'"),
              std::vector<int64_t>{});
    EXPECT_TRUE(raw->indexIntact());
}

// ---------------------------------------------------------------------------------------------
// Tabs the bridge stored while no app ran

class SearchAfterBridgeTest : public testing::BridgeTest {};

TEST_F(SearchAfterBridgeTest, TabsTheBridgeStoredWhileNoAppRanAreFoundOnceTheAppCatchesUp) {
    {
        // The app made the archive (with its search index) once, then quit.
        auto opened = DatabaseManager::open(dataDir(), std::chrono::system_clock::now());
        ASSERT_TRUE(opened.ok()) << opened.error();
    }
    {
        auto bridge = startBridge();
        for (int batch = 0; batch < 10; ++batch) {
            testing::Json tabs = testing::Json::array();
            for (int i = batch * 100; i < (batch + 1) * 100; ++i) {
                tabs.push_back({{"url", "https://feed.example/" + std::to_string(i)},
                                {"title", "Fed tab " + std::to_string(i) + " Größe"},
                                {"domain", "feed.example"}});
            }
            const auto reply = bridge->request({{"type", "feedAllTabs"}, {"tabs", tabs}});
            ASSERT_TRUE(reply.has_value());
            ASSERT_EQ(reply->value("savedCount", 0), 100) << reply->dump();
        }
        bridge->process().closeInput();
        ASSERT_EQ(bridge->process().wait(), 0);
    }
    ASSERT_EQ(count("tab_record"), 1000);
    EXPECT_EQ(count("tab_search"), 0) << "the bridge indexes nothing";

    auto opened = DatabaseManager::open(dataDir(), std::chrono::system_clock::now());
    ASSERT_TRUE(opened.ok()) << opened.error();
    SearchIndex index(opened.value()->pool());
    auto indexed = index.catchUp();
    ASSERT_TRUE(indexed.ok()) << indexed.error();
    EXPECT_EQ(indexed.value(), 1000);

    EXPECT_EQ(index.countMatches("GROSSE").value(), 1000);
    auto page = index.search("GROSSE", std::nullopt, 200);
    ASSERT_TRUE(page.ok()) << page.error();
    ASSERT_EQ(page->tabs.size(), 200u);
    EXPECT_TRUE(page->more);
    EXPECT_EQ(page->tabs.front().title, "Fed tab 999 Größe");
    auto one = index.search("tab 537 gr", std::nullopt, 200);
    ASSERT_TRUE(one.ok()) << one.error();
    ASSERT_EQ(one->tabs.size(), 1u);
    EXPECT_EQ(one->tabs[0].url, "https://feed.example/537");
    EXPECT_FALSE(one->more);
}

// ---------------------------------------------------------------------------------------------
// Cancelling

TEST_F(SearchIndexTest, ACancelledSearchOrCountStopsWithCancelledAndTheStoreStillAnswers) {
    constexpr int kRows = 20'000;
    {
        raw->exec("BEGIN");
        SqliteStatement insert(raw->get(),
                               "INSERT INTO tab_record (url, title, domain, savedAt) "
                               "VALUES (?, ?, 'long.example', ?)");
        for (int i = 0; i < kRows; ++i) {
            insert.reset();
            insert.bind(1, "https://long.example/" + std::to_string(i));
            insert.bind(2, "A long archive, tab " + std::to_string(i));
            insert.bind(3, formatDateText(kBase + std::chrono::seconds(i)));
            ASSERT_TRUE(insert.run());
        }
        raw->exec("COMMIT");
    }
    // Cancelled before it starts: nothing indexed; then all of it.
    std::atomic<bool> stop{true};
    auto none = index->catchUp(&stop);
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_EQ(none.value(), 0);
    ASSERT_EQ(catchUp(), kRows);

    // Each of these reads every row (two characters found nowhere; a trigram in every row
    // checked against its text), far more than the handler's step between looks at the flag.
    struct Case {
        const char* what;
        std::function<std::string(const std::atomic<bool>*)> run;
    };
    const std::vector<Case> cases = {
        {"search",
         [&](const std::atomic<bool>* flag) {
             auto page = index->search("qz", std::nullopt, 200, flag);
             return page.ok() ? std::string() : page.error();
         }},
        {"count",
         [&](const std::atomic<bool>* flag) {
             auto counted = index->countMatches("long archive, tab", flag);
             return counted.ok() ? std::string() : counted.error();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> cancelled{false};
        std::latch started(1);
        std::string error;
        std::thread searcher([&] {
            started.count_down();
            // Runs until one is cancelled; a deadline instead of a hang if none ever is.
            const auto end = std::chrono::steady_clock::now() + 60s;
            while (error.empty() && std::chrono::steady_clock::now() < end) {
                error = c.run(&cancelled);
            }
        });
        started.wait();
        cancelled = true;
        searcher.join();
        EXPECT_EQ(error, "cancelled");
        // The connection it ran on went back to the pool fit for the next query.
        for (int i = 0; i < ConnectionPool::kMaxReaders + 1; ++i) {
            EXPECT_EQ(c.run(nullptr), "");
        }
    }
}

}  // namespace
}  // namespace grubble
