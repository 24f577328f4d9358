// The bridge when things go wrong around it: other writers on the same database, a kill in the
// middle of a batch, a disk with no room left. Real GrubbleHelper processes on a real file.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "BridgeProcess.h"
#include "shared/DataDirectory.h"
#include "shared/DateText.h"
#include "store/DatabaseManager.h"

namespace grubble::testing {
namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// The domain is the same for each tab; tests tell their rows apart by URL.
Json tab(const std::string& url, const std::string& title = "A page") {
    return {{"url", url}, {"title", title}, {"domain", "faults.example"}};
}

Json batchOf(const std::vector<std::string>& urls) {
    Json tabs = Json::array();
    for (const auto& url : urls) {
        tabs.push_back(tab(url));
    }
    return tabs;
}

// What an "ok" batch reply means to the extension: every tab it sent is stored, so it closes them.
bool claimsAllStored(const Json& reply, size_t sent) {
    // Missing fields count against the claim: no ok reads as false, and no savedCount reads as -1,
    // which equals no number of tabs.
    return reply.value("ok", false) &&
           reply.value("savedCount", int64_t{-1}) == static_cast<int64_t>(sent);
}

// Adds the checks shared by the tests below. They look at the file through the fixture's own
// connection, independently of what a bridge replied.
class BridgeFaultTest : public BridgeTest {
protected:
    std::filesystem::path logFile() const {
        // SQLite keeps the write-ahead log beside the database, under the same name with -wal
        // added.
        return dataDir() / (std::string(kDatabaseFileName) + "-wal");
    }

    // What must hold after anything at all happened to the file.
    void expectSoundDatabase() {
        // SQLite answers with the single row "ok" when it finds nothing wrong, and
        // foreign_key_check gives one row per violation, so there the good result is empty.
        EXPECT_EQ(rows("PRAGMA integrity_check"), (Rows{{"ok"}}));
        EXPECT_EQ(rows("PRAGMA foreign_key_check"), Rows{});
        // The LEFT JOIN keeps sessions that have no tabs, and count(t.id) skips the null it yields
        // for them. A session claiming 5 tabs with none stored is thus listed as (id, 5, 0).
        EXPECT_EQ(rows("SELECT s.id, s.tabCount, count(t.id) FROM session_record s "
                       "LEFT JOIN tab_record t ON t.sessionId = s.id "
                       "GROUP BY s.id HAVING s.tabCount != count(t.id)"),
                  Rows{})
            << "sessions whose count is not the number of their tabs (id, count, tabs)";
    }

    int64_t storedLike(const std::string& pattern) {
        // The caller supplies the wildcard, and the pattern goes into the SQL unescaped, so it
        // must not contain a quote.
        return std::stoll(
            rows("SELECT count(*) FROM tab_record WHERE url LIKE '" + pattern + "'")[0][0].value());
    }

    // Empties the write-ahead log into the file, so what a bridge writes next starts at its
    // beginning.
    void checkpoint() {
        // The first column is SQLite's busy flag: 0 means the checkpoint ran to the end, after
        // which TRUNCATE has cut the log to zero bytes. A reader or writer at work would leave it
        // at 1.
        EXPECT_EQ(rows("PRAGMA wal_checkpoint(TRUNCATE)")[0][0], "0") << "a reader is in the way";
    }

    // Tabs saved two hours ago, alone: a new feed starts no session with them.
    void seedOldTabs(int tabs) {
        // One transaction around the loop, so the rows are committed once instead of one by one.
        ASSERT_EQ(sqlite3_exec(db(), "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        for (int i = 0; i < tabs; ++i) {
            // The argument is an age in seconds: 2 * 60 * 60 = 7200.
            insertTab(2 * 60 * 60);
        }
        ASSERT_EQ(sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    }
};

// ---------------------------------------------------------------------------------------------
// Writers at once

struct Feed {
    std::vector<std::string> urls;  // one for a single tab, several for a batch
    bool batch = false;
    // Sent with the request and compared with the reply, so an answer meant for another request is
    // noticed.
    int requestId = 0;
    // Empty means that no reply came at all, which is different from a reply that reports a
    // failure.
    std::optional<Json> reply;
};

struct Drop {
    std::string url;
    std::optional<int64_t> id;  // set when the app's save went through
};

TEST_F(BridgeFaultTest, BridgesAndTheAppWritingAtOnceStoreExactlyWhatTheyAcknowledge) {
    // The app's own store makes the schema, as it does at launch.
    auto opened = DatabaseManager::open(dataDir(), std::chrono::system_clock::now());
    // The schema must exist before the bridges start, so a failed open ends the test here.
    ASSERT_TRUE(opened) << opened.error();
    const std::unique_ptr<DatabaseManager> app = std::move(opened).value();

    // Each bridge sends 150 single tabs and, after every 30th, a batch of 20: 5 batches, 155
    // requests and 250 tabs. Three bridges make 750 tabs, besides what the app drops.
    constexpr int kBridges = 3, kFeeds = 150, kBatchEvery = 30, kBatchSize = 20;
    std::vector<std::unique_ptr<BridgeProcess>> bridges;
    for (int b = 0; b < kBridges; ++b) {
        bridges.push_back(startBridge());
        // The ping makes sure each bridge is up and answering before any writing starts, so
        // start-up time does not keep them from overlapping.
        ASSERT_EQ(bridges.back()->request({{"type", "ping"}}), Json({{"ok", true}}));
    }

    // Given its full outer size before the threads start. Each thread touches only its own inner
    // vector, so no lock is needed, and the test reads them after the joins.
    std::vector<std::vector<Feed>> feeds(kBridges);
    std::atomic<int> bridgesDone{0};
    std::vector<std::thread> threads;
    const auto started = std::chrono::steady_clock::now();
    for (int b = 0; b < kBridges; ++b) {
        threads.emplace_back([&, b] {
            BridgeProcess& bridge = *bridges[b];
            // Every URL is used once in the whole run, so a stored row can be traced to the one
            // request that sent it.
            const std::string prefix = "https://b" + std::to_string(b) + ".example/";
            int requestId = 0;
            for (int i = 0; i < kFeeds; ++i) {
                Feed& one = feeds[b].emplace_back();
                one.urls = {prefix + "tab/" + std::to_string(i)};
                one.requestId = ++requestId;
                one.reply = bridge.request({{"type", "feedCurrentTab"},
                                            {"tab", tab(one.urls[0])},
                                            {"requestId", one.requestId}});
                // Continues except at i = 29, 59, 89, 119 and 149, where a batch follows the
                // single tab.
                if (i % kBatchEvery != kBatchEvery - 1) {
                    continue;
                }
                // Growing the vector may move its elements, so the reference one must not be used
                // after this line.
                Feed& batch = feeds[b].emplace_back();
                batch.batch = true;
                for (int j = 0; j < kBatchSize; ++j) {
                    batch.urls.push_back(prefix + "batch/" + std::to_string(i) + "/" +
                                         std::to_string(j));
                }
                batch.requestId = ++requestId;
                batch.reply = bridge.request({{"type", "feedAllTabs"},
                                              {"tabs", batchOf(batch.urls)},
                                              {"requestId", batch.requestId}});
            }
            // The last step of the thread. The app's loop watches this count and stops once all
            // the bridges are through.
            ++bridgesDone;
        });
    }
    // Written by the app's thread alone until it is joined, as is dropErrors.
    std::vector<Drop> drops;
    std::map<std::string, int> dropErrors;
    threads.emplace_back([&] {
        // Runs as long as any bridge is writing, so the app competes for the whole time. The
        // number of drops therefore differs from run to run.
        while (bridgesDone < kBridges) {
            Drop& drop = drops.emplace_back();
            // The size is taken after the new element was added, so the numbers start at 1 and
            // never repeat.
            drop.url = "https://app.example/drop/" + std::to_string(drops.size());
            const auto saved =
                app->saveDroppedLink(drop.url, "Dropped", "app.example", {}, nowMoment());
            if (saved) {
                drop.id = saved->id;
            } else {
                ++dropErrors[saved.error()];
            }
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    const auto took = std::chrono::steady_clock::now() - started;

    // Every tab the database holds, by URL.
    std::map<std::string, std::pair<int64_t, std::optional<std::string>>> stored;
    for (const auto& row : rows("SELECT url, id, sessionId FROM tab_record")) {
        // emplace() reports false when the URL is already in the map, which here means a second
        // row for the same tab.
        EXPECT_TRUE(stored.emplace(*row[0], std::pair{std::stoll(*row[1]), row[2]}).second)
            << *row[0] << " is stored twice";
    }
    // Finds a row and removes it from the map. After each feed and drop has taken its own,
    // whatever remains was stored without being acknowledged to anyone.
    const auto take = [&](const std::string& url) {
        std::optional<std::pair<int64_t, std::optional<std::string>>> found;
        if (const auto at = stored.find(url); at != stored.end()) {
            found = at->second;
            stored.erase(at);
        }
        return found;
    };

    int feedsOk = 0, feedsFailed = 0, batchesOk = 0, batchesFailed = 0;
    std::map<std::string, int> feedErrors;
    for (int b = 0; b < kBridges; ++b) {
        for (const Feed& feed : feeds[b]) {
            SCOPED_TRACE(feed.urls[0]);
            ASSERT_TRUE(feed.reply) << "no reply";
            const Json& reply = *feed.reply;
            EXPECT_EQ(reply.value("requestId", -1), feed.requestId) << reply;
            if (!feed.batch) {
                const auto row = take(feed.urls[0]);
                // Checked in both directions: an acknowledged tab must be there under the id in
                // the reply, and a refused one must have left no row.
                if (reply.value("ok", false)) {
                    ++feedsOk;
                    ASSERT_TRUE(row) << "acknowledged but not stored: " << reply;
                    EXPECT_EQ(reply.value("tabId", int64_t{-1}), row->first);
                } else {
                    ++feedsFailed;
                    ++feedErrors[reply.value("error", "")];
                    EXPECT_FALSE(row) << "refused but stored: " << reply;
                }
                continue;
            }
            // Collects the distinct sessions of the batch's rows. A row without a session adds an
            // empty value, so it cannot hide among the others.
            std::set<std::optional<std::string>> sessions;
            size_t found = 0;
            for (const auto& url : feed.urls) {
                if (const auto row = take(url)) {
                    ++found;
                    sessions.insert(row->second);
                }
            }
            if (claimsAllStored(reply, feed.urls.size())) {
                ++batchesOk;
                EXPECT_EQ(found, feed.urls.size()) << reply;
                // The set must hold exactly one element, the session named in the reply: neither a
                // second session nor a row outside any.
                EXPECT_EQ(sessions, (std::set<std::optional<std::string>>{
                                        std::to_string(reply.value("sessionId", int64_t{-1}))}))
                    << reply;
            } else {
                ++batchesFailed;
                // A batch is all or nothing. Whatever the reply was, if it does not acknowledge
                // every tab, not one may be stored.
                EXPECT_EQ(found, 0u) << "a batch not (wholly) acknowledged left rows: " << reply;
                EXPECT_EQ(reply.value("savedCount", int64_t{0}), 0) << reply;
            }
        }
    }
    int dropsOk = 0;
    for (const Drop& drop : drops) {
        const auto row = take(drop.url);
        // Holds both ways: a saved drop has its row, and a refused one has none.
        EXPECT_EQ(row.has_value(), drop.id.has_value()) << drop.url;
        if (row && drop.id) {
            ++dropsOk;
            EXPECT_EQ(row->first, *drop.id) << drop.url;
        }
    }
    // Rows nobody took. A writer that stored a tab and then reported an error would have been
    // caught above; this finds rows that belong to no known request.
    for (const auto& [url, row] : stored) {
        ADD_FAILURE() << "stored without anyone being told: " << url;
    }
    expectSoundDatabase();

    std::cout << "[ figures  ] " << kBridges << " bridges: " << feedsOk << " feeds ok, "
              << feedsFailed << " failed; " << batchesOk << " batches ok, " << batchesFailed
              << " failed; app: " << dropsOk << " of " << drops.size() << " drops saved; "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    for (const auto& [error, times] : feedErrors) {
        std::cout << "[ figures  ] feed error \"" << error << "\" x" << times << "\n";
    }
    for (const auto& [error, times] : dropErrors) {
        std::cout << "[ figures  ] drop error \"" << error << "\" x" << times << "\n";
    }
    // Drop errors are only printed, but a feed may fail in just this one way: any other text means
    // that something besides the contention went wrong.
    for (const auto& [error, times] : feedErrors) {
        EXPECT_EQ(error, "DB write failed") << "the only way a feed may fail here";
    }
}

// ---------------------------------------------------------------------------------------------
// Killed mid-batch

enum class Outcome { None, All, Either };

// Where in a batch's life the bridge is killed. Each is a condition the test can see, never a
// delay, so the run is the same on a slow machine; the check holds wherever the kill lands.
// Firefox ends a host with SIGTERM, then SIGKILL; Chromium browsers with SIGKILL alone.
enum class KillPoint {
    // Half of the frame's bytes. The bridge cannot have a complete message, so nothing may be
    // stored.
    PartOfRequestWritten,
    // The bytes have been handed over, but how far the bridge has come is unknown, so either
    // result is allowed.
    RequestWritten,
    RequestRead,        // the bridge has read the whole frame: parsing or inserting
    WaitingForLock,     // another writer holds the database
    CommitBegun,        // the first page of the batch is in the write-ahead log
    CommitHalfWritten,  // half of the pages the batch writes
    // Nine tenths of the bytes a whole batch adds to the log.
    CommitNearlyWritten,
    Answered,
};

struct KillCase {
    const char* name;
    KillPoint point;
    int signal;
    // Either still means all or nothing; it only leaves open which of the two. A partly stored
    // batch fails for each case.
    Outcome outcome;
};

// How many bytes the bridge has read through system calls, its input among them; nothing where
// the system does not tell.
std::optional<uint64_t> bytesRead(pid_t pid) {
    // Each line of this file is a name with a colon and a number, so reading word by word yields
    // the pairs, colon included. If the file cannot be opened the loop does not run and the result
    // is empty.
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return std::nullopt;
}

TEST_F(BridgeFaultTest, ABridgeKilledDuringABatchLeavesAllOfItOrNone) {
    createSchema();
    constexpr int kBatch = 2000;
    const KillCase cases[] = {
        // First: it tells how much a whole batch writes to the log.
        {"after it answered", KillPoint::Answered, SIGKILL, Outcome::All},
        {"with part of the request written", KillPoint::PartOfRequestWritten, SIGKILL,
         Outcome::None},
        {"as soon as the request is written", KillPoint::RequestWritten, SIGKILL, Outcome::Either},
        {"once it has read the request", KillPoint::RequestRead, SIGKILL, Outcome::Either},
        {"while it waits for another writer", KillPoint::WaitingForLock, SIGKILL, Outcome::None},
        {"once the commit has begun", KillPoint::CommitBegun, SIGKILL, Outcome::Either},
        {"half way through the commit", KillPoint::CommitHalfWritten, SIGKILL, Outcome::Either},
        {"near the end of the commit", KillPoint::CommitNearlyWritten, SIGKILL, Outcome::Either},
        {"terminated after it answered", KillPoint::Answered, SIGTERM, Outcome::All},
        {"terminated once it has read the request", KillPoint::RequestRead, SIGTERM,
         Outcome::Either},
        {"terminated while it waits for another writer", KillPoint::WaitingForLock, SIGTERM,
         Outcome::None},
        {"terminated once the commit has begun", KillPoint::CommitBegun, SIGTERM, Outcome::Either},
        {"terminated half way through the commit", KillPoint::CommitHalfWritten, SIGTERM,
         Outcome::Either},
        {"terminated near the end of the commit", KillPoint::CommitNearlyWritten, SIGTERM,
         Outcome::Either},
    };
    // 14 cases in 2 rounds make 28 kills, all on the same database file, so each bridge starts on
    // what the killed ones left behind.
    constexpr int kRounds = 2;
    // Measured by the cases that wait for the answer. The commit cases take their thresholds from
    // it, so one of those has to run before them.
    uint64_t logOfABatch = 0;
    int kills = 0, whole = 0, none = 0;
    std::map<std::string, std::string> seen;
    for (int round = 0; round < kRounds; ++round) {
        for (const KillCase& c : cases) {
            // The running number gives each kill URLs of its own. The dot after it keeps kill1
            // from also matching the rows of kill10.
            const std::string prefix = "https://kill" + std::to_string(kills) + ".example/";
            SCOPED_TRACE(std::string(c.name) + ", " + prefix);
            std::vector<std::string> urls;
            for (int i = 0; i < kBatch; ++i) {
                urls.push_back(prefix + std::to_string(i));
            }
            // Built as raw bytes because the test has to send half of it, or send it all and kill
            // the bridge without waiting for a reply.
            const std::string request =
                frame(Json{{"type", "feedAllTabs"}, {"tabs", batchOf(urls)}, {"requestId", 7}});
            // With the log at zero bytes, its size afterwards shows how far this one batch has
            // come.
            checkpoint();
            auto bridge = startBridge();
            ASSERT_EQ(bridge->request({{"type", "ping"}}), Json({{"ok", true}}));
            const pid_t pid = bridge->process().pid();
            // Taken after the ping was answered, so that the growth from here on is the batch's
            // frame. The value is empty where the system does not provide it.
            const std::optional<uint64_t> readBefore = bytesRead(pid);

            const auto logSize = [&] {
                // A log that does not exist, or cannot be looked at, counts as 0 bytes, so waiting
                // for it to appear needs no special case.
                std::error_code ignored;
                const auto size = std::filesystem::file_size(logFile(), ignored);
                return ignored ? uint64_t{0} : static_cast<uint64_t>(size);
            };
            // Spins (yielding) until `reached`; a bridge that never gets there fails the case,
            // and is killed all the same.
            const auto until = [](const auto& reached) {
                // The 10 seconds are a limit and not a delay: the loop ends as soon as the
                // condition holds. Giving up returns from the lambda only, so the kill still
                // follows.
                const auto end = std::chrono::steady_clock::now() + 10s;
                while (!reached()) {
                    if (std::chrono::steady_clock::now() > end) {
                        ADD_FAILURE() << "the kill point was never reached";
                        return;
                    }
                    std::this_thread::yield();
                }
            };
            const auto logReaches = [&](uint64_t part, uint64_t of) {
                ASSERT_GT(logOfABatch, 0u);
                // The lower bound of 1 makes part 0 mean the first byte in the log. If a batch
                // writes 400000 bytes, 1 of 2 waits for 200000 and 9 of 10 for 360000.
                const uint64_t at = std::max<uint64_t>(1, logOfABatch * part / of);
                until([&] { return logSize() >= at; });
            };

            bool holdingLock = false;
            switch (c.point) {
                case KillPoint::PartOfRequestWritten:
                    ASSERT_TRUE(bridge->process().write(request.substr(0, request.size() / 2)));
                    break;
                case KillPoint::RequestWritten:
                    ASSERT_TRUE(bridge->process().write(request));
                    break;
                case KillPoint::RequestRead:
                    ASSERT_TRUE(bridge->process().write(request));
                    if (readBefore) {  // else this is the point before
                        until([&] {
                            // The counter must grow by the whole frame: from 9000 with a request
                            // of 200000 bytes, the wait ends at 209000. A process that can no
                            // longer be read counts as 0 and runs into the time limit.
                            return bytesRead(pid).value_or(0) >= *readBefore + request.size();
                        });
                    }
                    break;
                case KillPoint::WaitingForLock:
                    // IMMEDIATE takes SQLite's write lock at once, although nothing is written.
                    // The bridge can prepare its batch but cannot begin to store it.
                    ASSERT_EQ(sqlite3_exec(db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
                              SQLITE_OK);
                    holdingLock = true;
                    ASSERT_TRUE(bridge->process().write(request));
                    // The kill must find the bridge waiting for the lock, not still reading or
                    // parsing.
                    EXPECT_TRUE(bridge->waitUntilSleeping());
                    break;
                case KillPoint::CommitBegun:
                    ASSERT_TRUE(bridge->process().write(request));
                    logReaches(0, 1);
                    break;
                case KillPoint::CommitHalfWritten:
                    ASSERT_TRUE(bridge->process().write(request));
                    logReaches(1, 2);
                    break;
                case KillPoint::CommitNearlyWritten:
                    ASSERT_TRUE(bridge->process().write(request));
                    logReaches(9, 10);
                    break;
                case KillPoint::Answered: {
                    ASSERT_TRUE(bridge->process().write(request));
                    const auto reply = bridge->readFrame();
                    ASSERT_TRUE(reply);
                    EXPECT_TRUE(claimsAllStored(*reply, kBatch)) << *reply;
                    // The largest size seen is kept, so a later run that writes less does not
                    // lower the thresholds.
                    logOfABatch = std::max(logOfABatch, logSize());
                    break;
                }
            }
            ASSERT_EQ(::kill(pid, c.signal), 0);
            // Here a false result is the good one: the process ended by the signal. A bridge that
            // left by itself would make the kill prove nothing.
            EXPECT_FALSE(bridge->process().wait()) << "it ended before it was killed";
            // An answer that got out before the end tells the truth: "ok" only for what was
            // committed, since the extension closes the tabs on it.
            const std::optional<Json> lastWord = bridge->readFrame();
            bridge.reset();
            if (holdingLock) {
                // The lock is given back only once the bridge is dead. Released earlier, it would
                // let the waiting bridge store its batch, and the case expects none.
                ASSERT_EQ(sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
            }
            ++kills;

            const int64_t stored = storedLike(prefix + "%");
            EXPECT_TRUE(stored == 0 || stored == kBatch) << stored << " of the batch stored";
            if (lastWord) {
                // A reply without savedCount reads as -1 and fails. One that says 0 is right when
                // nothing was stored, whatever the kill interrupted.
                EXPECT_EQ(lastWord->value("savedCount", int64_t{-1}), stored) << *lastWord;
            }
            if (stored == kBatch) {
                ++whole;
                // Two counts are needed, because both skip nulls: one distinct session could also
                // come from a batch with some rows outside any, but then the second count would be
                // below 2000.
                EXPECT_EQ(rows("SELECT count(DISTINCT sessionId), count(sessionId) FROM "
                               "tab_record WHERE url LIKE '" +
                               prefix + "%'"),
                          (Rows{{"1", std::to_string(kBatch)}}))
                    << "the batch is one session";
            } else if (stored == 0) {
                ++none;
            }
            if (c.outcome != Outcome::Either) {
                EXPECT_EQ(stored, c.outcome == Outcome::All ? kBatch : 0);
            }
            // One word per round is added under the case's name, so the printed line shows, for
            // example, "none all " when the two rounds ended differently.
            seen[c.name] += stored == kBatch ? "all " : stored == 0 ? "none " : "PART ";
            expectSoundDatabase();
        }
    }
    // What killed bridges left behind stops nobody: the next one stores at once.
    auto after = startBridge();
    // A missing reply becomes a null JSON value, whose ok is not true, so silence fails the check
    // like a refusal.
    EXPECT_EQ(after->request({{"type", "feedCurrentTab"}, {"tab", tab("https://after.example/")}})
                  .value_or(Json())["ok"],
              true);
    expectSoundDatabase();

    std::cout << "[ figures  ] " << kills << " kills: all " << whole << ", none " << none
              << "; a batch writes " << logOfABatch << " bytes of log\n";
    for (const auto& [name, outcomes] : seen) {
        std::cout << "[ figures  ]   " << name << ": " << outcomes << "\n";
    }
}

// ---------------------------------------------------------------------------------------------
// No room to write

enum class NoRoom { FileSizeLimit, FullFilesystem };

// A tmpfs of its own over a directory, so filling it fills nothing else; detached on destruction.
class SmallFilesystem {
public:
    // Nothing when this machine will not let the test mount one (not root, or no mount rights).
    static std::unique_ptr<SmallFilesystem> mountAt(const std::filesystem::path& dir,
                                                    const std::string& size) {
        // The mount point has to exist before something can be mounted on it.
        std::filesystem::create_directories(dir);
        const std::string options = "size=" + size + ",mode=0700";
        if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            // errno is left as mount() set it, because the fixture prints it as the reason for
            // skipping.
            return nullptr;
        }
        // The object is made only after the mount succeeded, so the destructor never detaches a
        // mount it does not own. The constructor is private, which rules out std::make_unique.
        return std::unique_ptr<SmallFilesystem>(new SmallFilesystem(dir));
    }
    // A lazy detach takes the mount out of the directory tree at once, even while files on it are
    // open; a plain unmount would be refused as busy.
    ~SmallFilesystem() { ::umount2(dir_.c_str(), MNT_DETACH); }

    // Writes a file until no byte more fits.
    void fill() {
        const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string chunk(4096, 'f');
        ssize_t put;
        do {
            // A short write still returns more than 0, so the loop goes on and tries again until
            // an attempt fails outright. An interrupted call is repeated.
            put = ::write(fd, chunk.data(), chunk.size());
        } while (put > 0 || (put < 0 && errno == EINTR));
        // Saved at once, since close() may change errno.
        const int error = errno;
        ::close(fd);
        // Any other error would mean the writing stopped for a different reason and the filesystem
        // may still have room.
        ASSERT_EQ(error, ENOSPC);
    }
    void makeRoom() { std::filesystem::remove(filler()); }

private:
    explicit SmallFilesystem(std::filesystem::path dir) : dir_(std::move(dir)) {}
    std::filesystem::path filler() const { return dir_ / "filler"; }
    std::filesystem::path dir_;
};

// Runs the same test under two kinds of shortage. disk_ tells them apart: it is set for the full
// filesystem and null for the size limit.
class NoRoomTest : public BridgeFaultTest, public ::testing::WithParamInterface<NoRoom> {
protected:
    void SetUp() override {
        if (GetParam() == NoRoom::FullFilesystem) {
            // Mounted before the test body creates the schema, so the database and its log both
            // live on these 2 MiB.
            disk_ = SmallFilesystem::mountAt(dataDir(), "2m");
            if (!disk_) {
                GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
            }
        }
    }

    // The bridge, started so that a file size limit set on it later makes write() fail with
    // EFBIG rather than kill it: an ignored signal stays ignored across exec.
    std::unique_ptr<BridgeProcess> startBridgeIgnoringFileSizeSignal() {
        struct sigaction ignore {
        }, previous{};
        ignore.sa_handler = SIG_IGN;
        // The signal is ignored only while the bridge is started, which inherits the setting. The
        // test process then gets its previous handling back.
        sigaction(SIGXFSZ, &ignore, &previous);
        auto bridge = startBridge();
        sigaction(SIGXFSZ, &previous, nullptr);
        return bridge;
    }

    void takeAwayRoom(pid_t bridge) {
        if (disk_) {
            disk_->fill();
            return;
        }
        // The soft limit only, so that it can be lifted again without privileges. 4 KiB: the
        // log's header fits, not one page after it.
        rlimit limit{};
        // The current limits are read first so that the hard limit is passed back unchanged along
        // with the new soft one.
        ASSERT_EQ(::prlimit(bridge, RLIMIT_FSIZE, nullptr, &limit), 0);
        limit.rlim_cur = 4096;
        // Set on the running bridge by its pid. The test process keeps its own limit and can go on
        // using the database.
        ASSERT_EQ(::prlimit(bridge, RLIMIT_FSIZE, &limit, nullptr), 0) << std::strerror(errno);
    }

    void giveBackRoom(pid_t bridge) {
        if (disk_) {
            disk_->makeRoom();
            return;
        }
        rlimit limit{};
        ASSERT_EQ(::prlimit(bridge, RLIMIT_FSIZE, nullptr, &limit), 0);
        // A process may raise its soft limit up to the hard one without privileges, and the hard
        // one was never lowered.
        limit.rlim_cur = limit.rlim_max;
        ASSERT_EQ(::prlimit(bridge, RLIMIT_FSIZE, &limit, nullptr), 0);
    }

    // Belongs to the derived fixture, so it is destroyed, and the mount detached, before the
    // members of the base fixtures.
    std::unique_ptr<SmallFilesystem> disk_;
};

TEST_P(NoRoomTest, FeedsThatCannotBeWrittenFailAndLeaveNoTrace) {
    createSchema();
    // Rows that were there before the shortage. They show further down that a failed write does
    // not harm older data.
    seedOldTabs(300);
    checkpoint();  // the log is empty: anything the bridge writes now needs new room
    auto bridge = startBridgeIgnoringFileSizeSignal();
    ASSERT_EQ(bridge->request({{"type", "ping"}}), Json({{"ok", true}}));
    const pid_t pid = bridge->process().pid();
    // The room goes only after the ping, so the bridge starts normally and meets the shortage
    // while running.
    takeAwayRoom(pid);

    EXPECT_EQ(bridge->request({{"type", "feedCurrentTab"},
                               {"tab", tab("https://full.example/one")},
                               {"requestId", 1}}),
              Json({{"ok", false}, {"error", "DB write failed"}, {"requestId", 1}}));
    // The failed write must not end the bridge or spoil its next answer; this ping shows it still
    // replies, with the right id.
    EXPECT_EQ(bridge->request({{"type", "ping"}, {"requestId", 2}}),
              Json({{"ok", true}, {"requestId", 2}}));
    std::vector<std::string> urls;
    for (int i = 0; i < 50; ++i) {
        urls.push_back("https://full.example/batch/" + std::to_string(i));
    }
    const auto batchReply =
        bridge->request({{"type", "feedAllTabs"}, {"tabs", batchOf(urls)}, {"requestId", 3}});
    ASSERT_TRUE(batchReply) << "no answer to the batch";
    // The exact form of the refusal is left open and printed below. What matters is that it does
    // not claim the tabs are stored, since the extension would then close them.
    EXPECT_FALSE(claimsAllStored(*batchReply, urls.size())) << *batchReply;
    EXPECT_EQ(batchReply->value("savedCount", int64_t{0}), 0) << *batchReply;
    std::cout << "[ figures  ] a batch with no room is answered " << batchReply->dump() << "\n";
    EXPECT_EQ(bridge->request({{"type", "ping"}, {"requestId", 4}}),
              Json({{"ok", true}, {"requestId", 4}}));
    EXPECT_EQ(storedLike("https://full.example/%"), 0);
    EXPECT_EQ(count("tab_record"), 300);
    // A batch starts a session, so a session row here would be the remains of a batch whose tabs
    // were refused.
    EXPECT_EQ(count("session_record"), 0);
    expectSoundDatabase();

    // The same bridge, given room again, stores: no failed write left it stuck.
    giveBackRoom(pid);
    const auto fed =
        bridge->request({{"type", "feedCurrentTab"}, {"tab", tab("https://full.example/again")}});
    ASSERT_TRUE(fed);
    EXPECT_EQ((*fed)["ok"], true) << *fed;
    // The same 50 URLs as in the refused batch, so the retry also shows that the first attempt
    // left nothing that gets in its way.
    const auto batchAgain = bridge->request({{"type", "feedAllTabs"}, {"tabs", batchOf(urls)}});
    ASSERT_TRUE(batchAgain);
    EXPECT_TRUE(claimsAllStored(*batchAgain, urls.size())) << *batchAgain;
    // One single tab and 50 from the batch make 51. The refused first feed, full.example/one, was
    // not sent again and must not appear.
    EXPECT_EQ(storedLike("https://full.example/%"), 1 + static_cast<int64_t>(urls.size()));
    expectSoundDatabase();
}

INSTANTIATE_TEST_SUITE_P(Conditions, NoRoomTest,
                         ::testing::Values(NoRoom::FileSizeLimit, NoRoom::FullFilesystem),
                         [](const auto& condition) {
                             // The parameter is an enum without a printable name, so the test
                             // names are spelled out here.
                             return condition.param == NoRoom::FileSizeLimit
                                        ? std::string("FileSizeLimit")
                                        : std::string("FullFilesystem");
                         });

}  // namespace
}  // namespace grubble::testing
