// Feeding tabs through the real bridge: rows, sessions, replies and notifications.
#include <fstream>

#include "BridgeProcess.h"
#include "shared/DataDirectory.h"
#include "shared/DateText.h"

namespace grubble::testing {
namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

Json exampleTab(const std::string& name) {
    return {{"url", "https://" + name + ".example/page"},
            {"title", "Title " + name},
            {"domain", name + ".example"}};
}

// Drives one real bridge process per test. The feed helpers send a request and hand back the
// reply, and the tests then compare that reply with the table rows and the posted notifications.
class BridgeSavingTest : public BridgeTest {
protected:
    // The tables are made before the bridge starts, so a feed finds them in place. Tests about
    // missing tables drop them again afterwards.
    void SetUp() override {
        createSchema();
        bridge_ = startBridge();
    }
    // A missing reply becomes a null Json. A comparison with an expected object then fails as an
    // ordinary mismatch instead of throwing from an empty optional.
    Json feed(const Json& tabValue) {
        return bridge_->request({{"type", "feedCurrentTab"}, {"tab", tabValue}}).value_or(Json());
    }
    // Takes a vector so that an empty batch is sent as the array [] and not as null, which the
    // bridge would refuse as invalid tabs data.
    Json feedAll(const std::vector<Json>& tabs) {
        return bridge_->request({{"type", "feedAllTabs"}, {"tabs", Json(tabs)}}).value_or(Json());
    }
    std::unique_ptr<BridgeProcess> bridge_;
};

TEST_F(BridgeSavingTest, FeedingATabStoresItAndTellsTheApp) {
    Json t = exampleTab("a");
    t["faviconURL"] = "https://a.example/icon.png";
    // Taken before the request, so the stored time can be held between this moment and one read
    // after the reply.
    const auto before = nowMoment();
    const Json answer =
        bridge_->request({{"type", "feedCurrentTab"}, {"tab", t}, {"requestId", "r1"}}).value();
    // Exactly ok, requestId and tabId: a further field in the reply would fail here.
    ASSERT_EQ(answer.size(), 3u) << answer;
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["requestId"], "r1");

    // The column order here fixes the indexes below: stored[0][5] is savedAt and stored[0][8] is
    // sessionId.
    const Rows stored = rows(
        "SELECT id, url, title, domain, faviconURL, savedAt, sourceBrowser, wasBatchSaved, "
        "sessionId FROM tab_record");
    ASSERT_EQ(stored.size(), 1u);
    // The tabId in the reply is the id of the new row. Later tests rely on this to look up the tab
    // they have just fed.
    EXPECT_EQ(std::stoll(*stored[0][0]), answer["tabId"].get<int64_t>());
    EXPECT_EQ(stored[0][1], "https://a.example/page");
    EXPECT_EQ(stored[0][2], "Title a");
    EXPECT_EQ(stored[0][3], "a.example");
    EXPECT_EQ(stored[0][4], "https://a.example/icon.png");
    const auto savedAt = parseDateText(stored[0][5].value_or(""));
    ASSERT_TRUE(savedAt) << *stored[0][5];
    EXPECT_GE(*savedAt, before);
    EXPECT_LE(*savedAt, nowMoment());
    EXPECT_EQ(stored[0][6], "chrome");
    EXPECT_EQ(stored[0][7], "0");
    EXPECT_EQ(stored[0][8], std::nullopt);  // the first tab stands alone
    EXPECT_EQ(count("session_record"), 0);

    EXPECT_EQ(postedBefore(*bridge_), (std::vector<Posted>{{"com.grubble.didFeedTab", ""}}));
}

// The browser that started the bridge is named on every tab it stores, one fed alone or a batch.
TEST_F(BridgeSavingTest, TabsAreStoredAsFromTheBrowserThatStartedTheBridge) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* sourceBrowser;
    };
    // The last row shows that a bridge started without arguments also stores "chrome", so that
    // name doubles as the default.
    const Case cases[] = {
        {"Firefox", firefoxArguments(home_.path()), "firefox"},
        {"Chromium", chromiumArguments(), "chrome"},
        {"Chromium with a parent window", {chromiumArguments()[0], "--parent-window=0"}, "chrome"},
        {"nothing", {}, "chrome"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the rows of the previous case, since the query below expects exactly the three
        // tabs fed in this one.
        sqlite3_exec(db(), "DELETE FROM tab_record", nullptr, nullptr, nullptr);
        // The new bridge is started before the assignment destroys the old one, so two bridges
        // exist for a moment. The feeds below go to the new one.
        bridge_ = startBridge(c.arguments);
        ASSERT_EQ(feed(exampleTab("one"))["ok"], true);
        ASSERT_EQ(feedAll({exampleTab("two"), exampleTab("three")})["savedCount"], 2);
        EXPECT_EQ(rows("SELECT wasBatchSaved, sourceBrowser FROM tab_record ORDER BY id"),
                  (Rows{{"0", c.sourceBrowser}, {"1", c.sourceBrowser}, {"1", c.sourceBrowser}}));
    }
}

TEST_F(BridgeSavingTest, FaviconThatIsNotAStringIsStoredAsNone) {
    // A number, a null and an empty array: an unusable icon is dropped while the tab itself is
    // still stored.
    for (const Json& icon : {Json(5), Json(nullptr), Json::array()}) {
        Json t = exampleTab("b");
        t["faviconURL"] = icon;
        EXPECT_EQ(feed(t)["ok"], true);
    }
    // The three feeds carry the same url, title and domain, so the 3 also shows that a repeated
    // tab gets its own row.
    EXPECT_EQ(rows("SELECT count(*) FROM tab_record WHERE faviconURL IS NULL")[0][0], "3");
}

TEST_F(BridgeSavingTest, InvalidTabDataStoresNothingAndPostsNothing) {
    Json noDomain = exampleTab("c");
    noDomain.erase("domain");
    Json numericUrl = exampleTab("c");
    numericUrl["url"] = 42;
    // In order: no tab, a tab that is a string, a missing field, a field of the wrong type, and a
    // valid tab wrapped in an array.
    const Json requests[] = {
        {{"type", "feedCurrentTab"}},
        {{"type", "feedCurrentTab"}, {"tab", "https://c.example"}},
        {{"type", "feedCurrentTab"}, {"tab", noDomain}},
        {{"type", "feedCurrentTab"}, {"tab", numericUrl}},
        {{"type", "feedCurrentTab"}, {"tab", Json::array({exampleTab("c")})}},
    };
    for (const auto& request : requests) {
        EXPECT_EQ(bridge_->request(request), Json({{"ok", false}, {"error", "Invalid tab data"}}))
            << request;
    }
    // The null entry stands for a request with no "tabs" key. In the last entry the number 3
    // spoils the whole batch, although a valid tab comes before it. An object that merely lacks a
    // field is treated differently: it is skipped and the rest is stored.
    for (const Json& tabs :
         {Json(), Json("x"), Json::object(), Json::array({exampleTab("d"), 3})}) {
        Json request = {{"type", "feedAllTabs"}};
        if (!tabs.is_null()) {
            request["tabs"] = tabs;
        }
        EXPECT_EQ(bridge_->request(request), Json({{"ok", false}, {"error", "Invalid tabs data"}}))
            << request;
    }
    // The valid tab "d" was not stored either, and no empty session was left behind: the batch is
    // refused before writing begins.
    EXPECT_EQ(count("tab_record"), 0);
    EXPECT_EQ(count("session_record"), 0);
    EXPECT_TRUE(postedBefore(*bridge_).empty());
}

// The session rule, one scenario per row: what the table held, what was fed, what it holds after.
TEST_F(BridgeSavingTest, TabsJoinTheLatestSessionWithinThirtyMinutes) {
    // Lone tab 10 minutes ago: both move into a new session.
    const int64_t lone = insertTab(600, std::nullopt, /*batch=*/true);
    // The lone tab is 600 seconds old, inside the 30 minutes, and has no session to join. The feed
    // therefore makes a session and updates the older row as well as adding its own, which gives a
    // tabCount of 2.
    const Json first = feed(exampleTab("e"));
    ASSERT_EQ(first["ok"], true);
    Rows sessions = rows("SELECT id, tabCount FROM session_record");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0][1], "2");
    const std::string sessionId = *sessions[0][0];
    EXPECT_EQ(
        rows("SELECT sessionId, wasBatchSaved FROM tab_record WHERE id = " + std::to_string(lone)),
        (Rows{{sessionId, "1"}}));  // moved, and keeps its batch flag
    // dump() turns the numeric tabId into plain digits, which can go straight into the SQL text.
    EXPECT_EQ(rows("SELECT sessionId FROM tab_record WHERE id = " + first["tabId"].dump()),
              (Rows{{sessionId}}));
}

TEST_F(BridgeSavingTest, SessionWindowEdges) {
    struct Case {
        const char* name;
        int latestSecondsAgo;
        bool latestHasSession;
        bool joins;
    };
    // The limit is 1800 seconds. The cases use 1740 and 1860, a minute to either side, so the time
    // the test itself takes cannot tip a case over the edge.
    const Case cases[] = {
        {"29 minutes after a session tab", 29 * 60, true, true},
        {"31 minutes after a session tab", 31 * 60, true, false},
        {"31 minutes after a lone tab", 31 * 60, false, false},
        {"just now after a lone tab", 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sessions are cleared too, because the checks below count them and a leftover tab could
        // be taken for the latest.
        sqlite3_exec(db(), "DELETE FROM tab_record; DELETE FROM session_record", nullptr, nullptr,
                     nullptr);
        std::optional<int64_t> session;
        if (c.latestHasSession) {
            // The session claims two tabs, so two rows are inserted: one a minute older here, and
            // the latest one below. Without a session the optional stays empty and the row below
            // is a lone tab.
            session = insertSession(2);
            insertTab(c.latestSecondsAgo + 60, session);
        }
        insertTab(c.latestSecondsAgo, session);
        const Json answer = feed(exampleTab("f"));
        ASSERT_EQ(answer["ok"], true);
        const Rows fed =
            rows("SELECT sessionId FROM tab_record WHERE id = " + answer["tabId"].dump());
        // Outside the window the fed tab stands alone: it opens no session of its own, and an old
        // session stays as the single one in the table.
        if (!c.joins) {
            EXPECT_EQ(fed, (Rows{{std::nullopt}}));
            EXPECT_EQ(count("session_record"), c.latestHasSession ? 1 : 0);
            continue;
        }
        const Rows sessions = rows("SELECT id, tabCount FROM session_record");
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(fed, (Rows{{sessions[0][0]}}));
        // An existing session goes from 2 to 3. A lone tab and the fed one make a new session of
        // 2.
        EXPECT_EQ(sessions[0][1], c.latestHasSession ? "3" : "2");
    }
}

TEST_F(BridgeSavingTest, LatestTabIsDecidedByTimeThenId) {
    // Two tabs saved at the same moment: the higher id is the latest, and its session is joined.
    const int64_t older = insertSession(1), newer = insertSession(1);
    // One text is used for both rows, so their times are equal to the last digit and the id has to
    // decide. Five minutes ago is well inside the window.
    const std::string at = formatDateText(nowMoment() - std::chrono::minutes(5));
    // The newer session's tab goes in first and the older session's tab second, so the highest tab
    // id belongs to the lower session id. Choosing by session id instead of tab id would give the
    // other answer.
    for (const auto& [session, label] : {std::pair{newer, "x"}, std::pair{older, "y"}}) {
        const std::string sql =
            "INSERT INTO tab_record (url, title, domain, savedAt, sessionId) VALUES ('u', '" +
            std::string(label) + "', 'd', '" + at + "', " + std::to_string(session) + ")";
        sqlite3_exec(db(), sql.c_str(), nullptr, nullptr, nullptr);
    }
    // A newer row in time with a lower id would win over both; the highest id wins the tie.
    const Json answer = feed(exampleTab("g"));
    EXPECT_EQ(rows("SELECT sessionId FROM tab_record WHERE id = " + answer["tabId"].dump()),
              (Rows{{std::to_string(older)}}));
}

TEST_F(BridgeSavingTest, BatchGetsItsOwnSessionAndCountsWhatItStored) {
    const Json answer = feedAll(
        {exampleTab("1"), exampleTab("2"), exampleTab("3"), exampleTab("4"), exampleTab("5")});
    const Rows sessions = rows("SELECT id, tabCount FROM session_record");
    ASSERT_EQ(sessions.size(), 1u);
    // Rows come back as text while the reply carries numbers, hence the conversion of the session
    // id before comparing.
    EXPECT_EQ(answer,
              Json({{"ok", true}, {"savedCount", 5}, {"sessionId", std::stoll(*sessions[0][0])}}));
    EXPECT_EQ(sessions[0][1], "5");
    EXPECT_EQ(rows("SELECT count(*) FROM tab_record WHERE wasBatchSaved = 1 AND sessionId = " +
                   *sessions[0][0]),
              (Rows{{"5"}}));
    // Ids follow the order of the batch, so sorting by id gives back the order in which the tabs
    // were sent.
    EXPECT_EQ(rows("SELECT title FROM tab_record ORDER BY id"),
              (Rows{{"Title 1"}, {"Title 2"}, {"Title 3"}, {"Title 4"}, {"Title 5"}}));
    EXPECT_EQ(postedBefore(*bridge_), (std::vector<Posted>{{"com.grubble.didFeedBatch", "5"}}));
}

TEST_F(BridgeSavingTest, BatchAfterALoneTabTakesItIntoTheSession) {
    const int64_t lone = insertTab(5 * 60);
    Json bad = exampleTab("x");
    bad.erase("title");
    // The entry without a title is skipped, not a reason to refuse the batch: four are sent and
    // three stored. The session then counts 4, the three plus the lone tab it took in, so
    // savedCount and tabCount differ.
    const Json answer = feedAll({exampleTab("1"), bad, exampleTab("2"), exampleTab("3")});
    EXPECT_EQ(answer["savedCount"], 3);
    EXPECT_EQ(rows("SELECT tabCount FROM session_record"), (Rows{{"4"}}));
    EXPECT_EQ(rows("SELECT sessionId FROM tab_record WHERE id = " + std::to_string(lone)),
              (Rows{{answer["sessionId"].dump()}}));
}

TEST_F(BridgeSavingTest, BatchWithNothingToStoreKeepsAnEmptySessionAndPostsNothing) {
    Json bad = exampleTab("x");
    bad["domain"] = nullptr;
    // An empty list and a list of two unusable objects end the same way: ok is true and nothing is
    // saved.
    for (const std::vector<Json>& tabs :
         {std::vector<Json>{}, std::vector<Json>{bad, Json::object()}}) {
        const Json answer = feedAll(tabs);
        EXPECT_EQ(answer["ok"], true);
        EXPECT_EQ(answer["savedCount"], 0);
        // The id belongs to a session that was really made. A batch that could not make one
        // answers with sessionId 0, as the test with the held write lock shows.
        EXPECT_GE(answer["sessionId"].get<int64_t>(), 1);
    }
    // Two batches leave two sessions of 0. The second does not reuse the first, because joining
    // goes by the latest tab and there is none.
    EXPECT_EQ(rows("SELECT tabCount FROM session_record"), (Rows{{"0"}, {"0"}}));
    EXPECT_EQ(count("tab_record"), 0);
    EXPECT_TRUE(postedBefore(*bridge_).empty());
}

TEST_F(BridgeSavingTest, BatchSkipsEntriesWhoseInsertFails) {
    // A row the database itself refuses, in the middle of the batch.
    ASSERT_EQ(sqlite3_exec(db(),
                           "CREATE TRIGGER refuse BEFORE INSERT ON tab_record WHEN NEW.url = 'bad' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    Json refused = exampleTab("r");
    refused["url"] = "bad";
    const Json answer = feedAll({exampleTab("1"), refused, exampleTab("2")});
    // One refused row does not undo its neighbours. The reply, the session's tabCount and the
    // notification agree on the 2 stored, not the 3 sent.
    EXPECT_EQ(answer["savedCount"], 2);
    EXPECT_EQ(count("tab_record"), 2);
    EXPECT_EQ(rows("SELECT tabCount FROM session_record"), (Rows{{"2"}}));
    EXPECT_EQ(postedBefore(*bridge_), (std::vector<Posted>{{"com.grubble.didFeedBatch", "2"}}));
}

TEST_F(BridgeSavingTest, AsleepAlienRefusesFeedsWithoutTouchingTheDatabase) {
    // The temporary stream closes at the end of this statement, so the marker is on disk before
    // the next request is sent.
    std::ofstream(dataDir() / kSleepMarkerFileName).put('z');
    // Any touch of a database without tables would fail; a refusal must not even try.
    sqlite3_exec(db(), "DROP TABLE tab_record; DROP TABLE session_record", nullptr, nullptr,
                 nullptr);
    EXPECT_EQ(
        bridge_->request({{"type", "feedCurrentTab"}, {"tab", exampleTab("z")}, {"requestId", 1}}),
        Json({{"ok", false}, {"error", "asleep"}, {"requestId", 1}}));
    EXPECT_EQ(feedAll({exampleTab("z")}), Json({{"ok", false}, {"error", "asleep"}}));
    // Even invalid data is answered "asleep": sleep is decided first.
    EXPECT_EQ(feed("nonsense"), Json({{"ok", false}, {"error", "asleep"}}));
    // One notification for each refused request, the invalid one included, and a batch is reported
    // like a single tab.
    EXPECT_EQ(postedBefore(*bridge_),
              (std::vector<Posted>{{"com.grubble.refusedFeedWhileSleeping", ""},
                                   {"com.grubble.refusedFeedWhileSleeping", ""},
                                   {"com.grubble.refusedFeedWhileSleeping", ""}}));
    // The same bridge process goes on, so it must look for the marker again on a later request and
    // not just at its start.
    std::filesystem::remove(dataDir() / kSleepMarkerFileName);
    // Awake again, the bridge does reach the database and fails on the missing table. That proves
    // the "asleep" answers above came without a write being tried.
    EXPECT_EQ(feed(exampleTab("z")), Json({{"ok", false}, {"error", "DB write failed"}}));
}

// The app's writer holds the database for a moment: the bridge waits for it instead of failing.
TEST_F(BridgeSavingTest, FeedsWaitForTheAppsWriteToFinish) {
    const Json requests[] = {
        {{"type", "feedCurrentTab"}, {"tab", exampleTab("w1")}, {"requestId", "one"}},
        {{"type", "feedAllTabs"},
         {"tabs", {exampleTab("w2"), exampleTab("w3")}},
         {"requestId", "all"}},
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request["type"].get<std::string>());
        const int64_t before = count("tab_record");
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything, so the
        // bridge's own write has to wait.
        ASSERT_EQ(sqlite3_exec(db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        // Sent without reading the reply: a call that waited for it here would hold up the COMMIT
        // that the bridge is waiting for.
        ASSERT_TRUE(bridge_->send(request));
        // Let go only once the bridge is waiting for the lock, so its answer shows it waited.
        const bool waited = bridge_->waitUntilSleeping();
        // The lock is released before the result of the wait is asserted, so a failed wait does
        // not leave the transaction open.
        ASSERT_EQ(sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_TRUE(waited);
        const Json answer = bridge_->readFrame().value_or(Json());
        EXPECT_EQ(answer["ok"], true) << answer;
        EXPECT_EQ(answer["requestId"], request["requestId"]);
        // "tab" is the key of a single feed, which adds one row; the batch uses "tabs" and adds
        // two.
        EXPECT_EQ(count("tab_record"), before + (request.contains("tab") ? 1 : 2));
    }
    EXPECT_EQ(postedBefore(*bridge_), (std::vector<Posted>{{"com.grubble.didFeedTab", ""},
                                                           {"com.grubble.didFeedBatch", "2"}}));
}

TEST_F(BridgeSavingTest, WriteLockHeldPastTheWaitFailsTheFeedAndLeavesNoTrace) {
    insertTab(60);  // a lone tab the session rule would move
    // The lock is held until the answers are in, however long the bridge waits.
    ASSERT_EQ(sqlite3_exec(db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(
        bridge_->request({{"type", "feedCurrentTab"}, {"tab", exampleTab("h")}, {"requestId", 5}}),
        Json({{"ok", false}, {"error", "DB write failed"}, {"requestId", 5}}));
    // A batch that cannot write still answers ok, with 0 saved and sessionId 0, whereas the single
    // feed above reports an error. Callers have to look at savedCount to notice.
    EXPECT_EQ(
        bridge_->request({{"type", "feedAllTabs"}, {"tabs", {exampleTab("h")}}, {"requestId", 6}}),
        Json({{"ok", true}, {"savedCount", 0}, {"sessionId", 0}, {"requestId", 6}}));
    ASSERT_EQ(sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // The one row is the lone tab inserted at the start. Its sessionId is still null below, so the
    // failed feeds did not leave a half-finished move into a session.
    EXPECT_EQ(count("tab_record"), 1);
    EXPECT_EQ(count("session_record"), 0);
    EXPECT_EQ(rows("SELECT sessionId FROM tab_record"), (Rows{{std::nullopt}}));
    // The single notification comes from the feed of one tab; the batch that stored nothing posts
    // nothing.
    EXPECT_EQ(postedBefore(*bridge_), (std::vector<Posted>{{"com.grubble.saveFailed", ""}}));
    // The lock is gone: the next feed goes through.
    EXPECT_EQ(feed(exampleTab("h"))["ok"], true);
}

TEST_F(BridgeSavingTest, DatabaseWithoutTablesFailsEachFeed) {
    sqlite3_exec(db(), "DROP TABLE tab_record", nullptr, nullptr, nullptr);
    EXPECT_EQ(feed(exampleTab("i")), Json({{"ok", false}, {"error", "DB write failed"}}));
    EXPECT_EQ(feedAll({exampleTab("i")})["savedCount"], 0);
    // Two feeds failed but one notification was posted, for the single tab. The batch shows its
    // failure through savedCount alone.
    EXPECT_EQ(postedBefore(*bridge_), (std::vector<Posted>{{"com.grubble.saveFailed", ""}}));
}

TEST_F(BridgeSavingTest, TabCountIsPostedAsDecimalText) {
    // Integers pass through, negative ones included. A missing count, a numeric string and a
    // fraction are posted as "0", so "12" in quotes is not converted and 3.5 is not rounded.
    const std::pair<Json, const char*> cases[] = {
        {12, "12"}, {Json(), "0"}, {"12", "0"}, {3.5, "0"}, {-2, "-2"}, {0, "0"},
    };
    for (const auto& [value, text] : cases) {
        Json request = {{"type", "tabCount"}, {"requestId", text}};
        if (!value.is_null()) {
            request["count"] = value;
        }
        EXPECT_EQ(bridge_->request(request), Json({{"ok", true}, {"requestId", text}}));
        // Takes the notification within the loop, so each case is matched with its own post and
        // not with a later one.
        EXPECT_EQ(listener_.next(), (Posted{"com.grubble.tabCount", text}));
    }
}

TEST_F(BridgeSavingTest, WindowReportsArePostedAndNeverAnswered) {
    struct Case {
        Json request;
        std::optional<std::string> posted;
    };
    // Titles are optional and their number need not match the ids: two ids with one title go
    // through. One title that is not a string drops the whole title list but keeps the report. A
    // bad windowId, an empty id list or an id that is not an integer drops the report itself.
    const Case cases[] = {
        {{{"windowId", 3}, {"remainingTabIds", {4, 9}}, {"remainingTitles", {"Only one"}}},
         R"({"windowId":3,"remainingTabIds":[4,9],"remainingTitles":["Only one"]})"},
        {{{"windowId", 3}, {"remainingTabIds", {4}}, {"remainingTitles", {"a", 1}}},
         R"({"windowId":3,"remainingTabIds":[4]})"},
        {{{"windowId", 3}, {"remainingTabIds", {4}}}, R"({"windowId":3,"remainingTabIds":[4]})"},
        {{{"windowId", 3}, {"remainingTabIds", Json::array()}}, std::nullopt},
        {{{"windowId", "3"}, {"remainingTabIds", {4}}}, std::nullopt},
        {{{"windowId", 3}, {"remainingTabIds", {4, 1.5}}}, std::nullopt},
        {{{"remainingTabIds", {4}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        Json request = c.request;
        request["type"] = "tabClosedFromWindow";
        // The id would be echoed in a reply, and the expected posted text shows that neither it
        // nor the type is passed on to the app.
        request["requestId"] = 99;
        bridge_->send(request);
        // The next frame answers the ping: the report itself got nothing back.
        EXPECT_EQ(bridge_->request({{"type", "ping"}}), Json({{"ok", true}})) << request;
        const auto posted = postedBefore(*bridge_);
        if (c.posted) {
            EXPECT_EQ(posted,
                      (std::vector<Posted>{{"com.grubble.tabClosedFromWindow", *c.posted}}));
        } else {
            EXPECT_TRUE(posted.empty()) << request;
        }
    }
}

TEST_F(BridgeSavingTest, WithoutABusFeedsStillWork) {
    // Ends the fixture's bridge, as this test starts the helper itself with its own environment.
    bridge_.reset();
    ChildProcess::Options options;
    // HOME is the fixture's, so the row the helper stores is found by count() below. The bus
    // address names a socket that does not exist, so connecting to the bus must fail.
    options.environment = {{"HOME", home_.path().string()},
                           {"XDG_DATA_HOME", std::nullopt},
                           {"XDG_RUNTIME_DIR", std::nullopt},
                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}};
    ChildProcess helper(GRUBBLE_HELPER_PATH, options);
    helper.write(frame(Json{{"type", "feedCurrentTab"}, {"tab", exampleTab("j")}}));
    // The end of the input is how the helper is told to finish. The request written before it is
    // still read and answered first.
    helper.closeInput();
    // The four bytes are the length in front of a reply. Their arrival is enough to show that an
    // answer was written, and the row count shows that the tab was stored.
    const auto prefix = helper.read(4);
    ASSERT_TRUE(prefix);
    EXPECT_EQ(helper.wait(), 0);
    EXPECT_EQ(count("tab_record"), 1);
}

}  // namespace
}  // namespace grubble::testing
