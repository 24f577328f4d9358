/*
 * Exercises ConnectionPool against real SQLite files: migrations, connection setup, rollback,
 * snapshots, reader reuse and lock waits. The fixture supplies a path in a temporary folder, and
 * tests open a pool there and pass callbacks to read() and write(), which hand them a raw sqlite3
 * handle. The helpers turn SQLite failures into StoreResult or StoreStatus errors, so a callback
 * can return them directly and the test can compare the text. Several tests nest one pool call
 * inside another on the same thread, which relies on readers and the writer being separate
 * connections.
 */
#include "store/ConnectionPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "shared/Schema.h"
#include "shared/SqliteStatement.h"

namespace grubble {
namespace {

using namespace std::chrono_literals;

// Runs a statement that yields one text value (pragmas, counts).
StoreResult<std::string> scalar(sqlite3* db, const std::string& sql) {
    SqliteStatement statement(db, sql);
    // A query that yields no row is reported as an error too, so this suits only statements that
    // produce one.
    if (statement.step() != SQLITE_ROW) {
        return StoreError{sqlite3_errmsg(db)};
    }
    return statement.textAt(0);
}

// Adapts execute() to a StoreStatus, so its result can be returned straight from a read() or
// write() callback. Inside write(), a returned error is what makes the transaction roll back.
StoreStatus run(sqlite3* db, const std::string& sql) {
    std::string error;
    if (!execute(db, sql.c_str(), &error)) {
        return StoreError{error};
    }
    return {};
}

class ConnectionPoolTest : public ::testing::Test {
protected:
    // Gives null after recording a test failure when the pool cannot be opened. EXPECT is used
    // because the fatal ASSERT macros work only in functions returning void.
    std::unique_ptr<ConnectionPool> openPool() {
        auto pool = ConnectionPool::open(file);
        EXPECT_TRUE(pool.ok()) << pool.error();
        return pool.ok() ? std::move(pool).value() : nullptr;
    }

    // Lists the applied migrations in rowid order, which is insertion order for rows that are only
    // appended. Comparing the result with a vector therefore checks the order as well as the
    // contents.
    std::vector<std::string> recorded(ConnectionPool& pool) {
        auto rows = pool.read([](sqlite3* db) -> StoreResult<std::vector<std::string>> {
            SqliteStatement query(db, "SELECT identifier FROM schema_migrations ORDER BY rowid");
            std::vector<std::string> identifiers;
            while (query.step() == SQLITE_ROW) {
                identifiers.push_back(query.textAt(0));
            }
            return identifiers;
        });
        EXPECT_TRUE(rows.ok()) << rows.error();
        return rows.ok() ? rows.value() : std::vector<std::string>{};
    }

    // Returns -1 on failure, a number count(*) cannot yield, so a failed read is not mistaken for
    // an empty table. The table name is concatenated because SQL parameters can stand for values
    // but not for identifiers.
    int64_t count(ConnectionPool& pool, const std::string& table) {
        auto counted =
            pool.read([&](sqlite3* db) { return scalar(db, "SELECT count(*) FROM " + table); });
        EXPECT_TRUE(counted.ok()) << counted.error();
        return counted.ok() ? std::stoll(counted.value()) : -1;
    }

    bool tableExists(ConnectionPool& pool, const std::string& table) {
        auto found = pool.read([&](sqlite3* db) -> StoreResult<bool> {
            SqliteStatement query(db,
                                  "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
            query.bind(1, std::string_view(table));
            return query.step() == SQLITE_ROW;
        });
        return found.ok() && found.value();
    }

    // Must stay declared before file, whose initializer calls dir.path(); members are initialized
    // in declaration order.
    testing::TempDir dir;
    std::filesystem::path file = dir.path() / "pool.sqlite";
};

TEST_F(ConnectionPoolTest, EmptyFileGetsEveryMigrationInOrderAndReopeningAppliesNone) {
    std::vector<std::string> identifiers;
    // The expected list comes from migrations() itself, so adding a migration needs no change
    // here.
    for (const Migration& migration : migrations()) {
        identifiers.push_back(migration.identifier);
    }

    auto pool = openPool();
    auto applied = pool->migrate(migrations());
    ASSERT_TRUE(applied.ok()) << applied.error();
    EXPECT_EQ(applied.value(), identifiers);
    EXPECT_EQ(recorded(*pool), identifiers);
    // The first pool is destroyed before the second opens, so the second can learn what was
    // applied only from the file.
    pool.reset();

    auto reopened = openPool();
    auto again = reopened->migrate(migrations());
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_TRUE(again.value().empty());
    EXPECT_EQ(recorded(*reopened), identifiers);
}

// Migrations are matched by identifier alone. The second list reuses "first" with text that cannot
// be parsed, so success shows that its statements were never executed.
TEST_F(ConnectionPoolTest, RecordedMigrationIsSkippedEvenWhenItCouldNotRunNow) {
    auto pool = openPool();
    ASSERT_TRUE(pool->migrate({{"first", {"CREATE TABLE first (x)"}}}).ok());

    const std::vector<Migration> list = {{"first", {"this is not SQL"}},
                                         {"second", {"CREATE TABLE second (x)"}}};
    auto applied = pool->migrate(list);
    ASSERT_TRUE(applied.ok()) << applied.error();
    EXPECT_EQ(applied.value(), std::vector<std::string>{"second"});
}

TEST_F(ConnectionPoolTest, FailingMigrationIsRolledBackUnrecordedAndStopsTheRun) {
    auto pool = openPool();
    const std::vector<Migration> list = {
        {"a", {"CREATE TABLE a (x)"}},
        // Its first two statements work; the third does not, so neither may remain.
        {"b", {"CREATE TABLE b (x)", "INSERT INTO a VALUES (1)", "CREATE TABLE a (y)"}},
        {"c", {"CREATE TABLE c (x)"}},
    };

    auto applied = pool->migrate(list);
    ASSERT_FALSE(applied.ok());
    EXPECT_EQ(applied.error(),
              "Could not update the database (migration b): table a already exists");
    // Migration a stays although b failed, so each migration is committed separately and not the
    // list as a whole.
    EXPECT_EQ(recorded(*pool), std::vector<std::string>{"a"});
    EXPECT_FALSE(tableExists(*pool, "b"));
    // Table a belongs to the earlier, committed migration, so the zero shows that b's insert into
    // it was undone, not just b's own table.
    EXPECT_EQ(count(*pool, "a"), 0);
    EXPECT_FALSE(tableExists(*pool, "c"));

    // The writer is not left inside the failed transaction.
    EXPECT_TRUE(pool->write([](sqlite3* db) { return run(db, "INSERT INTO a VALUES (2)"); }).ok());
}

TEST_F(ConnectionPoolTest, WriterAndReadersShareOneConfiguration) {
    // A new file is opened by the writer; an existing one by a reader, the writer coming at the
    // first write. Either way every connection is set up alike.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing file" : "new file");
        // The pool of the previous round was local to the loop body and is already destroyed. In
        // the first round there is no file, which remove() accepts without throwing.
        std::filesystem::remove(file);
        if (existing) {
            // Made through a plain connection, without the pool's settings, so the values checked
            // below must come from the pool.
            sqlite3* made = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &made), SQLITE_OK);
            ASSERT_TRUE(execute(made, "CREATE TABLE before (x)"));
            sqlite3_close(made);
        }
        auto pool = openPool();
        ASSERT_TRUE(pool);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"journal_mode", "wal"},
            {"foreign_keys", "1"},
            {"synchronous", "1"},
            {"busy_timeout", "2000"}};
        for (const auto& [pragma, value] : expected) {
            auto onReader = pool->read([&](sqlite3* db) { return scalar(db, "PRAGMA " + pragma); });
            auto onWriter =
                pool->write([&](sqlite3* db) { return scalar(db, "PRAGMA " + pragma); });
            ASSERT_TRUE(onWriter.ok() && onReader.ok()) << onWriter.error() << onReader.error();
            EXPECT_EQ(onWriter.value(), value) << pragma;
            EXPECT_EQ(onReader.value(), value) << pragma;
        }

        ASSERT_TRUE(pool->write([](sqlite3* db) { return run(db, "CREATE TABLE t (x)"); }).ok());
        // The same kind of statement that write() accepts must be refused on a reader's connection
        // by SQLite itself.
        auto written = pool->read([](sqlite3* db) { return run(db, "INSERT INTO t VALUES (1)"); });
        ASSERT_FALSE(written.ok());
        EXPECT_NE(written.error().find("readonly"), std::string::npos) << written.error();
    }
}

TEST_F(ConnectionPoolTest, FailedWriteLeavesNothingAndTheWriterUsable) {
    struct Case {
        const char* name;
        // Runs after a successful insert in the same transaction, so there is always a row to
        // undo.
        std::function<StoreStatus(sqlite3*)> failAfterInsert;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"body reports a failure", [](sqlite3*) -> StoreStatus { return StoreError{"gave up"}; },
         "gave up"},
        {"statement fails", [](sqlite3* db) { return run(db, "INSERT INTO missing VALUES (1)"); },
         "no such table: missing"},
    };

    auto pool = openPool();
    ASSERT_TRUE(pool->write([](sqlite3* db) { return run(db, "CREATE TABLE t (x)"); }).ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto failed = pool->write([&](sqlite3* db) -> StoreStatus {
            if (auto inserted = run(db, "INSERT INTO t VALUES (1)"); !inserted) {
                return inserted;
            }
            return c.failAfterInsert(db);
        });
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), c.error);
        // Checked inside the loop, so a row left by the first case is not blamed on the second.
        EXPECT_EQ(count(*pool, "t"), 0);
    }
    EXPECT_TRUE(pool->write([](sqlite3* db) { return run(db, "INSERT INTO t VALUES (1)"); }).ok());
    EXPECT_EQ(count(*pool, "t"), 1);
}

TEST_F(ConnectionPoolTest, ReadKeepsItsSnapshotWhileWritesCommit) {
    auto pool = openPool();
    ASSERT_TRUE(pool->write([](sqlite3* db) { return run(db, "CREATE TABLE t (x)"); }).ok());

    auto seen = pool->read([&](sqlite3* db) -> StoreResult<std::pair<std::string, std::string>> {
        // SQLite fixes a read transaction's snapshot at its first actual read, so this count must
        // come before the write. Without it, the later count could include the new row.
        auto before = scalar(db, "SELECT count(*) FROM t");
        auto committed = pool->write([](sqlite3* w) { return run(w, "INSERT INTO t VALUES (1)"); });
        if (!committed) {
            return StoreError{committed.error()};
        }
        auto after = scalar(db, "SELECT count(*) FROM t");
        return std::pair(before.value(), after.value());
    });
    ASSERT_TRUE(seen.ok()) << seen.error();
    EXPECT_EQ(seen.value(), std::make_pair(std::string("0"), std::string("0")));
    // A new read takes a new snapshot and finds the row, so the zeros above came from isolation
    // and not from a lost write.
    EXPECT_EQ(count(*pool, "t"), 1);
}

TEST_F(ConnectionPoolTest, ReadRunsAlongsideAnOpenWriteWithoutSeeingIt) {
    auto pool = openPool();
    ASSERT_TRUE(pool->write([](sqlite3* db) { return run(db, "CREATE TABLE t (x)"); }).ok());

    // Starts at -1 so that the final check for 0 fails if the callback never gets as far as
    // counting.
    int64_t seenDuringWrite = -1;
    auto written = pool->write([&](sqlite3* db) -> StoreStatus {
        if (auto inserted = run(db, "INSERT INTO t VALUES (1)"); !inserted) {
            return inserted;
        }
        // Borrows a reader while the write transaction is still open, so read() must not wait for
        // the writer.
        seenDuringWrite = count(*pool, "t");
        return {};
    });
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(seenDuringWrite, 0);
}

TEST_F(ConnectionPoolTest, ReadersAreReusedAndNeverMoreThanFour) {
    auto pool = openPool();
    std::mutex mutex;
    std::set<sqlite3*> readers;
    // Collects the distinct connections handed out. The mutex is needed because the threads below
    // call it concurrently.
    auto note = [&](sqlite3* db) -> StoreStatus {
        std::lock_guard lock(mutex);
        readers.insert(db);
        return {};
    };

    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(pool->read(note).ok());
    }
    EXPECT_EQ(readers.size(), 1u);

    // Four reads can hold a reader each at the same time...
    std::latch allHolding(ConnectionPool::kMaxReaders);
    std::vector<std::thread> holders;
    for (int i = 0; i < ConnectionPool::kMaxReaders; ++i) {
        holders.emplace_back([&] {
            EXPECT_TRUE(pool->read([&](sqlite3* db) {
                                // Nobody leaves the callback until kMaxReaders threads are inside,
                                // which forces that many connections to be in use at once. If the
                                // pool allowed fewer, this would block forever instead of failing.
                                allHolding.arrive_and_wait();
                                return note(db);
                            })
                            .ok());
        });
    }
    for (auto& holder : holders) {
        holder.join();
    }

    // ...and many more callers than that wait their turn instead of opening more.
    std::vector<std::thread> crowd;
    for (int i = 0; i < 12; ++i) {
        crowd.emplace_back([&] {
            for (int j = 0; j < 25; ++j) {
                EXPECT_TRUE(pool->read(note).ok());
            }
        });
    }
    for (auto& caller : crowd) {
        caller.join();
    }
    // The set is never cleared and the holders already filled it, so a single extra connection
    // opened during the crowd's 12 * 25 = 300 reads would make it too large.
    EXPECT_EQ(readers.size(), static_cast<size_t>(ConnectionPool::kMaxReaders));
}

TEST_F(ConnectionPoolTest, WriteWaitsOutTheBusyTimeoutThenFailsCleanly) {
    auto pool = openPool();
    ASSERT_TRUE(pool->write([](sqlite3* db) { return run(db, "CREATE TABLE t (x)"); }).ok());

    // Another process's connection, as the bridge's would be, holding the write lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the transaction is left open to keep it.
    ASSERT_TRUE(execute(other, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1)"));

    const auto start = std::chrono::steady_clock::now();
    auto blocked = pool->write([](sqlite3* db) { return run(db, "INSERT INTO t VALUES (2)"); });
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error(), "database is locked");
    // The bound sits below the 2000 ms busy timeout to leave room for timing differences. There is
    // no upper bound, so a slow machine does not fail the test.
    EXPECT_GE(waited, 1500ms);

    ASSERT_TRUE(execute(other, "COMMIT"));
    sqlite3_close(other);
    EXPECT_TRUE(pool->write([](sqlite3* db) { return run(db, "INSERT INTO t VALUES (3)"); }).ok());
    auto values =
        pool->read([](sqlite3* db) { return scalar(db, "SELECT group_concat(x) FROM t"); });
    // The missing 2 shows that the timed-out write was dropped, not applied once the lock was
    // released.
    EXPECT_EQ(values.value(), "1,3");
}

TEST_F(ConnectionPoolTest, OpeningReportsTheFile) {
    // SQLite can create a missing file but not a missing folder, so opening is sure to fail.
    const std::filesystem::path missing = dir.path() / "no such folder" / "pool.sqlite";
    auto pool = ConnectionPool::open(missing);
    ASSERT_FALSE(pool.ok());
    EXPECT_EQ(pool.error(),
              "Could not open the database " + missing.string() + ": unable to open database file");
}

}  // namespace
}  // namespace grubble
