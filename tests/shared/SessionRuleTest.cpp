// The session rule both programs save by, one table of cases run against each: the app saving a
// dropped link (DatabaseManager) and the bridge saving a fed tab (BridgeStore), on a real store,
// at a moment the test chooses, so the window's edge can be hit to the millisecond.
#include "shared/SessionRule.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "bridge/BridgeStore.h"
#include "shared/DataDirectory.h"
#include "shared/SqliteStatement.h"
#include "store/DatabaseManager.h"

using namespace grubble;
using namespace grubble::testing;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

namespace {

// A fixed moment, so dates and edges are the same text every run.
const Moment kNow = Moment(std::chrono::sys_days(std::chrono::year(2026) / 3 / 5)) +
                    std::chrono::hours(10) + milliseconds(250);

// A store with the schema, a side connection to arrange and read it, and the program under test.
struct Store {
    // Declared first and so destroyed last: the folder outlives the app's store that is open
    // inside it.
    TempDir dir;
    std::unique_ptr<DatabaseManager> app;
    sqlite3* side = nullptr;

    Store() {
        // The app's store is opened before the side connection, because this creates the schema
        // that the helpers below insert into.
        auto opened = DatabaseManager::open(dir.path(), std::chrono::system_clock::now());
        EXPECT_TRUE(opened.ok()) << opened.error();
        app = std::move(opened.value());
        sqlite3_open((dir.path() / kDatabaseFileName).c_str(), &side);
        // Several connections share one file, so a locked database is waited for up to two seconds
        // instead of failing at once.
        sqlite3_busy_timeout(side, 2000);
    }
    // This body runs before the members are destroyed, so the side connection closes ahead of the
    // app's store and the folder.
    ~Store() { sqlite3_close(side); }

    // Gives the first column of the first row, or -1 when there is no row, the value is NULL or
    // the query fails. The ids and counts read here are not negative, so -1 cannot be mistaken for
    // one.
    int64_t integer(const std::string& sql) {
        SqliteStatement query(side, sql);
        return query.step() == SQLITE_ROW && !query.isNull(0) ? query.int64At(0) : -1;
    }
    // The tab count is whatever the caller says and is not tied to stored rows: session(3) claims
    // three tabs before any exists. Tests use this to tell an increment from a fresh count.
    int64_t session(int64_t tabCount) {
        SqliteStatement insert(side,
                               "INSERT INTO session_record (createdAt, tabCount) VALUES (?, ?)");
        insert.bind(1, formatDateText(kNow - minutes(60)));
        insert.bind(2, tabCount);
        EXPECT_TRUE(insert.run());
        return sqlite3_last_insert_rowid(side);
    }
    // Stores a tab directly, without running the session rule, so a test can arrange any history.
    // No session id leaves the column NULL, which is what makes a tab a lone one.
    int64_t tab(Moment savedAt, std::optional<int64_t> sessionId, bool batch = false) {
        SqliteStatement insert(
            side,
            "INSERT INTO tab_record (url, title, domain, savedAt, "
            "sourceBrowser, wasBatchSaved, sessionId) "
            "VALUES ('https://old.example/', 'Old', 'old.example', ?, 'chrome', ?, ?)");
        insert.bind(1, formatDateText(savedAt));
        insert.bind(2, int64_t{batch ? 1 : 0});
        insert.bind(3, sessionId);
        EXPECT_TRUE(insert.run());
        return sqlite3_last_insert_rowid(side);
    }
    // Turns the -1 from integer() into nothing, so a lone tab and a tab that does not exist give
    // the same answer.
    std::optional<int64_t> sessionOf(int64_t tabId) {
        const int64_t value =
            integer("SELECT sessionId FROM tab_record WHERE id = " + std::to_string(tabId));
        return value < 0 ? std::nullopt : std::optional(value);
    }
    // Reads the stored counter, not the number of tab rows, so a counter that was not updated
    // shows up.
    int64_t countOf(int64_t sessionId) {
        return integer("SELECT tabCount FROM session_record WHERE id = " +
                       std::to_string(sessionId));
    }
};

// One program's way of saving a tab at a moment: the new row's id, or nothing.
struct Program {
    const char* name;
    std::function<std::optional<int64_t>(Store&, Moment)> save;
};

// The order matters: the suite's naming function below calls index 0 the app and anything else the
// bridge.
const Program kPrograms[] = {
    {"app, a dropped link",
     [](Store& store, Moment now) -> std::optional<int64_t> {
         auto saved = store.app->saveDroppedLink("https://new.example/", "New", "new.example",
                                                 std::nullopt, now);
         // A failed save and a saved record without an id both become nothing, which matches what
         // the bridge's call returns.
         return saved ? saved.value().id : std::nullopt;
     }},
    {"bridge, a fed tab",
     [](Store& store, Moment now) {
         // The bridge gets a connection of its own to the same file, opened and closed around one
         // save, so it shares no connection state with the app or the side connection.
         sqlite3* db = nullptr;
         sqlite3_open((store.dir.path() / kDatabaseFileName).c_str(), &db);
         sqlite3_busy_timeout(db, 2000);
         const auto id =
             bridge::saveOneTab(db, {"https://new.example/", "New", "new.example", {}}, now);
         sqlite3_close(db);
         return id;
     }},
};

class SessionRuleTest : public ::testing::TestWithParam<Program> {};

}  // namespace

TEST_P(SessionRuleTest, ANewTabJoinsTheLatestSessionOnlyWithinThirtyMinutesToTheMillisecond) {
    enum class Joins { alone, latestsSession, newSessionWithLatest };
    struct Case {
        const char* name;
        // A negative age puts the latest tab after the new one.
        std::optional<milliseconds> latestAge;  // none: an empty store
        bool latestInSession;
        Joins outcome;
    };
    // With kNow at 10:00:00.250 the edge is 09:30:00.250. A tab from 09:30:00.249 is outside
    // although it falls in the same second, so comparing whole seconds would give the wrong
    // answer. Half a second past the edge is 09:29:59.750.
    const Case cases[] = {
        {"the first tab ever", std::nullopt, false, Joins::alone},
        {"ten minutes after a session's tab", minutes(10), true, Joins::latestsSession},
        {"ten minutes after a lone tab", minutes(10), false, Joins::newSessionWithLatest},
        {"exactly thirty minutes after a session's tab", minutes(30), true, Joins::latestsSession},
        {"a millisecond later", minutes(30) + milliseconds(1), true, Joins::alone},
        {"exactly thirty minutes after a lone tab", minutes(30), false,
         Joins::newSessionWithLatest},
        {"half a second past the window, lone", minutes(30) + milliseconds(500), false,
         Joins::alone},
        {"an hour after", minutes(60), true, Joins::alone},
        {"a latest tab from the future (a clock set back)", -minutes(5), true,
         Joins::latestsSession},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store;
        std::optional<int64_t> latestSession;
        // Stays 0 for the empty store; SQLite numbers these rows from 1, so 0 is no tab's id.
        int64_t latest = 0;
        // For a latest age of ten minutes the older tab is fifteen minutes old. It is inside the
        // window as well, so picking any recent session instead of the latest tab's would be
        // noticed.
        if (c.latestAge) {
            // An older tab in a session of its own: never the one joined.
            store.tab(kNow - *c.latestAge - minutes(5), store.session(1));
            if (c.latestInSession) {
                // Starts at three so that joining must give exactly four, which neither a recount
                // of the rows nor a new session would.
                latestSession = store.session(3);
            }
            // Marked as batch saved so that the check further down can tell whether moving it into
            // a session resets the flag.
            latest = store.tab(kNow - *c.latestAge, latestSession, true);
        }
        // Counted after the arranging, so the difference afterwards is the work of the save alone.
        const int64_t sessionsBefore = store.integer("SELECT count(*) FROM session_record");

        const std::optional<int64_t> id = GetParam().save(store, kNow);
        ASSERT_TRUE(id.has_value());
        const std::optional<int64_t> joined = store.sessionOf(*id);
        const int64_t sessionsAfter = store.integer("SELECT count(*) FROM session_record");
        switch (c.outcome) {
            case Joins::alone:
                EXPECT_EQ(joined, std::nullopt);
                EXPECT_EQ(sessionsAfter, sessionsBefore);
                // The latest tab must not be moved either when the newcomer stays alone; an empty
                // store has none to look at.
                if (latest != 0) {
                    EXPECT_EQ(store.sessionOf(latest), latestSession);
                }
                break;
            case Joins::latestsSession:
                EXPECT_EQ(joined, latestSession);
                EXPECT_EQ(store.countOf(*latestSession), 4);
                EXPECT_EQ(sessionsAfter, sessionsBefore);
                break;
            case Joins::newSessionWithLatest:
                // Asserted, not just expected, because the lines below dereference it.
                ASSERT_TRUE(joined.has_value());
                EXPECT_EQ(store.sessionOf(latest), joined);
                // The lone tab and the newcomer make two.
                EXPECT_EQ(store.countOf(*joined), 2);
                EXPECT_EQ(sessionsAfter, sessionsBefore + 1);
                // The lone tab keeps what it was.
                EXPECT_EQ(store.integer("SELECT wasBatchSaved FROM tab_record WHERE id = " +
                                        std::to_string(latest)),
                          1);
                break;
        }
        // The row must carry the moment passed in, to the millisecond, and not the time the test
        // happens to run.
        EXPECT_EQ(
            store.integer("SELECT count(*) FROM tab_record WHERE id = " + std::to_string(*id) +
                          " AND savedAt = '" + formatDateText(kNow) + "'"),
            1);
    }
}

TEST_P(SessionRuleTest, SessionTroubleNeverLosesTheTabNorLeavesHalfASession) {
    // A lone tab five minutes old, and one statement of the rule refused in each case.
    struct Case {
        const char* name;
        // The timing and table part of a CREATE TRIGGER statement; the name and the refusing body
        // are added around it.
        const char* trigger;
        bool saved;
        bool inSession;
        int64_t sessions;
    };
    // In the second case the session row has already been inserted when the move is refused, so it
    // has to be undone to end with no sessions. In the third both tabs are already in the session
    // and just the counter fails, so the session stays.
    const Case cases[] = {
        {"starting a session", "BEFORE INSERT ON session_record", true, false, 0},
        {"moving the lone tab into it", "BEFORE UPDATE OF sessionId ON tab_record", true, false, 0},
        {"counting the newcomer", "BEFORE UPDATE OF tabCount ON session_record", true, true, 1},
        {"storing the tab itself", "BEFORE INSERT ON tab_record WHEN NEW.title = 'New'", false,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store;
        // Stored before the trigger exists, since some of the triggers would refuse this setup as
        // well.
        const int64_t lone = store.tab(kNow - minutes(5), std::nullopt);
        const std::string trigger = std::string("CREATE TRIGGER refuse ") + c.trigger +
                                    " BEGIN SELECT RAISE(ABORT, 'refused'); END";
        // The trigger becomes part of the database file, so it also refuses statements from the
        // app's and the bridge's connections. ABORT undoes the refused statement but leaves an
        // open transaction open, so undoing earlier steps is up to the code under test.
        ASSERT_EQ(sqlite3_exec(store.side, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

        const std::optional<int64_t> id = GetParam().save(store, kNow);
        EXPECT_EQ(id.has_value(), c.saved);
        EXPECT_EQ(store.integer("SELECT count(*) FROM tab_record"), c.saved ? 2 : 1);
        EXPECT_EQ(store.integer("SELECT count(*) FROM session_record"), c.sessions);
        // A session, when there is one, holds both tabs and counts the lone one at least.
        EXPECT_EQ(store.sessionOf(lone).has_value(), c.inSession);
        if (id) {
            // Holds in both outcomes: the two tabs share one session, or neither has any.
            EXPECT_EQ(store.sessionOf(*id), store.sessionOf(lone));
        }
        if (c.inSession) {
            EXPECT_EQ(store.countOf(*store.sessionOf(lone)), 1);  // the newcomer's count lags
        }
    }
}

TEST_P(SessionRuleTest, ATabInTheTrashStillCountsAsTheLatest) {
    // Deleting does not change when a tab was eaten: the rule reads the trash like the list,
    // and a tab put back afterwards shows in one block with the newcomer.
    struct Case {
        const char* name;
        bool latestInSession;
    };
    for (const Case c :
         {Case{"a deleted tab of a session", true}, Case{"a deleted lone tab", false}}) {
        SCOPED_TRACE(c.name);
        Store store;
        const std::optional<int64_t> session =
            c.latestInSession ? std::optional(store.session(1)) : std::nullopt;
        const int64_t latest = store.tab(kNow - minutes(10), session);
        // Just the id is filled in for the deletion.
        TabRecord deleted;
        deleted.id = latest;
        // The deletion is more recent than the tab itself, so the two moments can be told apart;
        // the tab still counts as ten minutes old.
        ASSERT_TRUE(store.app->deleteTab(deleted, kNow - minutes(5)).ok());

        const std::optional<int64_t> id = GetParam().save(store, kNow);
        ASSERT_TRUE(id.has_value());
        const std::optional<int64_t> joined = store.sessionOf(*id);
        ASSERT_TRUE(joined.has_value());
        EXPECT_EQ(store.sessionOf(latest), joined);
        if (session) {
            EXPECT_EQ(joined, session);
        }
        // Both cases come to two: the existing session goes from one to two, and a new one counts
        // the deleted tab and the newcomer.
        EXPECT_EQ(store.countOf(*joined), 2);
        // Still in the trash, and still out of the list.
        EXPECT_EQ(store.integer("SELECT count(*) FROM tab_record WHERE deletedAt IS NOT NULL"), 1);
        // The newcomer alone is listed while the other tab is in the trash.
        EXPECT_EQ(store.app->recentTabs(10).value().size(), 1u);

        // Putting the tab back must keep the session it was given while deleted, so both listed
        // tabs show the same one.
        ASSERT_TRUE(store.app->putBack({{latest}, {}}).ok());
        const auto listed = store.app->recentTabs(10).value();
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].sessionId, joined);
        EXPECT_EQ(listed[1].sessionId, joined);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, SessionRuleTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& param) {
                             // Test names must be unique within a suite, so another entry in
                             // kPrograms needs a name of its own here.
                             return std::string(param.index == 0 ? "App" : "Bridge");
                         });

// The rule itself, on the latest tab: it joins that tab's session, starts one around a lone
// tab, or leaves the new tab alone; nothing else changes its session.
TEST(SessionRuleChoiceTest, TheLatestTabDecides) {
    enum class Outcome { None, LatestSession, NewSessionForLatest };
    struct Tab {
        minutes ago;
        bool inSession;
    };
    struct Case {
        const char* name;
        std::vector<Tab> tabs;  // inserted in this order
        // Not used as an index when the outcome is None, so 0 is fine for the case without tabs.
        size_t latest;          // index of the tab that decides
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"no tabs", {}, 0, Outcome::None},
        {"lone tab 40 minutes ago", {{minutes(40), false}}, 0, Outcome::None},
        {"session tab 40 minutes ago", {{minutes(40), true}}, 0, Outcome::None},
        {"session tab 10 minutes ago", {{minutes(10), true}}, 0, Outcome::LatestSession},
        {"lone tab 10 minutes ago", {{minutes(10), false}}, 0, Outcome::NewSessionForLatest},
        {"latest by time, not by id",
         {{minutes(5), true}, {minutes(50), false}},
         0,
         Outcome::LatestSession},
        {"same moment: the higher id decides",
         {{minutes(5), true}, {minutes(5), false}},
         1,
         Outcome::NewSessionForLatest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store;
        std::vector<int64_t> ids;
        std::vector<std::optional<int64_t>> sessions;
        for (const Tab& tab : c.tabs) {
            // Each session tab gets a session of its own, so joining the wrong tab's session gives
            // a different id.
            const std::optional<int64_t> session =
                tab.inSession ? std::optional(store.session(5)) : std::nullopt;
            ids.push_back(store.tab(kNow - tab.ago, session));
            sessions.push_back(session);
        }
        const int64_t sessionsBefore = store.integer("SELECT count(*) FROM session_record");

        // Called directly on the side connection with no new tab stored, which shows the choice
        // apart from the saving around it.
        const SessionChoice choice = joinOrStartSession(store.side, kNow);
        ASSERT_TRUE(choice.ok) << choice.error;
        const int64_t sessionsAfter = store.integer("SELECT count(*) FROM session_record");
        switch (c.outcome) {
            case Outcome::None:
                EXPECT_FALSE(choice.sessionId.has_value());
                EXPECT_EQ(sessionsAfter, sessionsBefore);
                break;
            case Outcome::LatestSession:
                EXPECT_EQ(choice.sessionId, sessions[c.latest]);
                EXPECT_EQ(sessionsAfter, sessionsBefore);
                break;
            case Outcome::NewSessionForLatest:
                ASSERT_TRUE(choice.sessionId.has_value());
                EXPECT_EQ(sessionsAfter, sessionsBefore + 1);
                // The new session counts just the lone tab at this point; the newcomer is added in
                // a later step, which is why a refused count leaves 1 in the trigger test above.
                EXPECT_EQ(store.countOf(*choice.sessionId), 1);
                EXPECT_EQ(store.sessionOf(ids[c.latest]), choice.sessionId);
                break;
        }
        // Sessions of the other tabs must be untouched. The one exception is the lone tab that a
        // new session was started for, checked above.
        for (size_t i = 0; i < ids.size(); ++i) {
            if (i != c.latest || c.outcome != Outcome::NewSessionForLatest) {
                EXPECT_EQ(store.sessionOf(ids[i]), sessions[i]) << i;
            }
        }
    }
}

TEST(SessionRuleBatchTest, ABatchJoinsAtTheEdgeAndElseGetsASessionOfItsOwn) {
    struct Case {
        milliseconds latestAge;
        bool joins;
    };
    // The two ages lie on either side of the edge: exactly thirty minutes joins, one millisecond
    // more does not.
    for (const Case c : {Case{minutes(30), true}, Case{minutes(30) + milliseconds(1), false}}) {
        SCOPED_TRACE(c.latestAge.count());
        Store store;
        const int64_t session = store.session(1);
        store.tab(kNow - c.latestAge, session);
        // The entry in the middle holds no tab; it is passed over without failing the batch, so
        // three entries give two saved tabs.
        const bridge::BatchResult result = bridge::saveBatch(
            store.side,
            {bridge::TabInput{"https://a.example/", "A", "a.example", {}}, std::nullopt,
             bridge::TabInput{"https://b.example/", "B", "b.example", {}}},
            kNow);
        EXPECT_EQ(result.savedCount, 2);
        EXPECT_EQ(result.sessionId == session, c.joins);
        // Joining adds two to the session's one, giving three; a session of the batch's own counts
        // its two tabs.
        EXPECT_EQ(store.countOf(result.sessionId), c.joins ? 3 : 2);
        // The earlier tab was stored without the batch flag, so the answer is two even when it
        // shares the session.
        EXPECT_EQ(store.integer("SELECT count(*) FROM tab_record WHERE wasBatchSaved = 1 AND "
                                "sessionId = " +
                                std::to_string(result.sessionId)),
                  2);
    }
}
