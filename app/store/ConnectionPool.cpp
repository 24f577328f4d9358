#include "store/ConnectionPool.h"

#include <chrono>
#include <thread>

#include "shared/SqliteStatement.h"

namespace grubble {

namespace {

// Every connection gets the same settings, so a reader can never see the file differently from
// the writer. Readers are also made query-only: all writes belong on the writer.
enum class Role { writer, reader };

StoreStatus configure(sqlite3* db, Role role) {
    sqlite3_busy_timeout(db, ConnectionPool::kBusyTimeoutMilliseconds);
    {
        SqliteStatement mode(db, "PRAGMA journal_mode = WAL");
        if (mode.step() != SQLITE_ROW) {
            return StoreError{errorMessageOf(db)};
        }
        if (const std::string result = mode.textAt(0); result != "wal") {
            return StoreError{"write-ahead logging is not available (journal mode " + result + ")"};
        }
    }
    std::string error;
    if (!execute(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL", &error) ||
        (role == Role::reader && !execute(db, "PRAGMA query_only = ON", &error))) {
        return StoreError{error};
    }
    return {};
}

StoreResult<sqlite3*> openConnection(const std::filesystem::path& file, Role role) {
    sqlite3* db = nullptr;
    const int flags = role == Role::reader
                          ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX
                          : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        const std::string reason = errorMessageOf(db);
        sqlite3_close_v2(db);
        return StoreError{reason};
    }
    sqlite3_extended_result_codes(db, 1);
    if (StoreStatus configured = configure(db, role); !configured) {
        sqlite3_close_v2(db);
        return StoreError{configured.error()};
    }
    return db;
}

// The body's transaction is rolled back on any failure (or exception), so a connection is
// never left inside one.
StoreStatus inTransaction(sqlite3* db, const char* begin,
                          const std::function<StoreStatus(sqlite3*)>& body) {
    std::string error;
    SqliteTransaction transaction(db, begin, &error);
    // The body has not run at this point. With BEGIN IMMEDIATE, this is where another process
    // holding the write lock beyond the busy timeout shows up.
    if (!transaction.open()) {
        return StoreError{error};
    }
    if (StoreStatus status = body(db); !status) {
        return status;
    }
    if (!transaction.commit(&error)) {
        return StoreError{error};
    }
    return {};
}

}  // namespace

StoreResult<std::unique_ptr<ConnectionPool>> ConnectionPool::open(
    const std::filesystem::path& file) {
    // An archive already there is opened with a reader, the writer waiting for the first write:
    // a command that only reads (an export) then starts one connection, not two. A new file is
    // made by the writer.
    std::error_code error;
    const bool exists = std::filesystem::exists(file, error);
    StoreResult<sqlite3*> first = openConnection(file, exists ? Role::reader : Role::writer);
    if (!first) {
        return StoreError{"Could not open the database " + file.string() + ": " + first.error()};
    }
    std::unique_ptr<ConnectionPool> pool(new ConnectionPool(file));
    if (exists) {
        pool->idleReaders_.push_back(first.value());
        pool->allReaders_.push_back(first.value());
    } else {
        pool->writer_ = first.value();
    }
    return pool;
}

ConnectionPool::ConnectionPool(std::filesystem::path file) : file_(std::move(file)) {}

ConnectionPool::~ConnectionPool() {
    // Walks allReaders_ and not idleReaders_, since the former lists each reader the pool opened,
    // lent out or not.
    for (sqlite3* reader : allReaders_) {
        sqlite3_close_v2(reader);
    }
    sqlite3_close_v2(writer_);
}

StoreResult<std::vector<std::string>> ConnectionPool::migrate(const std::vector<Migration>& list) {
    const std::string table = kMigrationsTable;
    const StoreStatus bookkeeping = runWrite([&](sqlite3* db) -> StoreStatus {
        std::string error;
        const std::string create =
            "CREATE TABLE IF NOT EXISTS " + table + " (identifier TEXT NOT NULL PRIMARY KEY)";
        if (!execute(db, create.c_str(), &error)) {
            return StoreError{error};
        }
        return {};
    });
    if (!bookkeeping) {
        return StoreError{"Could not update the database (" + table + "): " + bookkeeping.error()};
    }

    std::vector<std::string> applied;
    for (const Migration& migration : list) {
        bool ran = false;
        const StoreStatus status = runWrite([&](sqlite3* db) -> StoreStatus {
            // Checked inside the transaction: another copy of the app opening the same file
            // cannot apply the same migration in between.
            SqliteStatement recorded(db, "SELECT 1 FROM " + table + " WHERE identifier = ?");
            recorded.bind(1, migration.identifier);
            const int found = recorded.step();
            if (found == SQLITE_ROW) {
                return {};
            }
            if (found != SQLITE_DONE) {
                return StoreError{errorMessageOf(db)};
            }
            std::string error;
            for (const std::string& statement : migration.statements) {
                if (!execute(db, statement.c_str(), &error)) {
                    return StoreError{error};
                }
            }
            SqliteStatement record(db, "INSERT INTO " + table + " (identifier) VALUES (?)");
            if (!record.bind(1, migration.identifier) || !record.run()) {
                return StoreError{errorMessageOf(db)};
            }
            ran = true;
            return {};
        });
        if (!status) {
            return StoreError{"Could not update the database (migration " + migration.identifier +
                              "): " + status.error()};
        }
        if (ran) {
            applied.push_back(migration.identifier);
        }
    }
    return applied;
}

StoreStatus ConnectionPool::runWrite(const Body& body) {
    writersWaiting_.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock lock(writerMutex_);
    writersWaiting_.fetch_sub(1, std::memory_order_relaxed);
    if (!writer_) {
        StoreResult<sqlite3*> opened = openConnection(file_, Role::writer);
        if (!opened) {
            return StoreError{"Could not open the database " + file_.string() + ": " +
                              opened.error()};
        }
        writer_ = opened.value();
    }
    return inTransaction(writer_, "BEGIN IMMEDIATE", body);
}

void ConnectionPool::letWaitingWritersFirst() const {
    // Must not be called from inside a write body: the waiting writer could not get the mutex, and
    // this loop would not end.
    while (writerWanted()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

StoreStatus ConnectionPool::runRead(const Body& body) {
    StoreResult<sqlite3*> reader = acquireReader();
    if (!reader) {
        return StoreError{reader.error()};
    }
    // Handed back however the body ends, so a reader can never be lost to the pool.
    const auto release = [this](sqlite3* db) { releaseReader(db); };
    const std::unique_ptr<sqlite3, decltype(release)> lease(reader.value(), release);
    // A deferred transaction takes its snapshot at the first read and keeps it to the end.
    return inTransaction(lease.get(), "BEGIN", body);
}

StoreResult<sqlite3*> ConnectionPool::acquireReader() {
    std::unique_lock lock(readersMutex_);
    readerReleased_.wait(lock, [&] {
        return !idleReaders_.empty() ||
               static_cast<int>(allReaders_.size()) + openingReaders_ < kMaxReaders;
    });
    if (!idleReaders_.empty()) {
        sqlite3* reader = idleReaders_.back();
        idleReaders_.pop_back();
        return reader;
    }
    // Opened outside the lock so that other readers are handed out meanwhile.
    ++openingReaders_;
    lock.unlock();
    StoreResult<sqlite3*> opened = openConnection(file_, Role::reader);
    lock.lock();
    --openingReaders_;
    if (!opened) {
        readerReleased_.notify_one();
        return StoreError{"Could not open a reader on the database " + file_.string() + ": " +
                          opened.error()};
    }
    allReaders_.push_back(opened.value());
    return opened.value();
}

void ConnectionPool::releaseReader(sqlite3* reader) {
    {
        std::lock_guard lock(readersMutex_);
        idleReaders_.push_back(reader);
    }
    readerReleased_.notify_one();
}

}  // namespace grubble
