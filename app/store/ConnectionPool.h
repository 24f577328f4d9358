#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/Schema.h"
#include "store/StoreResult.h"

namespace grubble {

// The app's connections to one database file: a single writer and a few readers in
// write-ahead-log mode, so lists can be read while a save is being written. The bridge writes
// the same file from its own process; the busy timeout lets each side wait out the other's
// short transactions instead of failing at once. Every member is safe to call from any thread.
class ConnectionPool {
public:
    static constexpr int kMaxReaders = 4;
    static constexpr int kBusyTimeoutMilliseconds = 2000;

    // Opens (creating when missing) the file: a new file with the writer connection, an
    // existing one with a reader, the writer then opening at the first write. The error names
    // the file: "Could not open the database <file>: <reason>"; so does a write's when its
    // writer cannot be opened.
    static StoreResult<std::unique_ptr<ConnectionPool>> open(const std::filesystem::path& file);

    // Nothing may still be running on the pool.
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Applies, in list order, every migration whose identifier is not yet recorded, each in its
    // own write transaction together with the record of its identifier. Returns the identifiers
    // applied now. The first failure stops the run, leaves that migration unapplied and
    // unrecorded, and names it: "Could not update the database (migration <id>): <reason>".
    StoreResult<std::vector<std::string>> migrate(const std::vector<Migration>& list);

    // Runs `fn(db)` inside BEGIN IMMEDIATE ... COMMIT on the writer, one writer at a time. `fn`
    // returns a StoreResult; when it fails, or the commit does, everything it did is rolled back
    // and the failure is returned. `fn` must not call write() itself: writes never nest.
    template <typename Fn>
    std::invoke_result_t<Fn&, sqlite3*> write(Fn&& fn);

    // Runs `fn(db)` in a read transaction on a reader connection, so every query in it sees the
    // same snapshot. Waits for a reader when all of them are busy. Readers refuse to write.
    template <typename Fn>
    std::invoke_result_t<Fn&, sqlite3*> read(Fn&& fn);

    // Whether a write() of this process is waiting for the writer: a long write in steps (the
    // search index catching up) commits what it has and lets it in.
    bool writerWanted() const { return writersWaiting_.load(std::memory_order_relaxed) > 0; }
    // Waits until every write() waiting for the writer has taken it: the next step of a long
    // write comes after them. (A mutex is not fair: a thread that lets go and takes it again at
    // once can keep another waiting for many steps.)
    void letWaitingWritersFirst() const;

private:
    using Body = std::function<StoreStatus(sqlite3*)>;

    explicit ConnectionPool(std::filesystem::path file);

    StoreStatus runWrite(const Body& body);
    StoreStatus runRead(const Body& body);
    StoreResult<sqlite3*> acquireReader();
    void releaseReader(sqlite3* reader);

    // Adapts a body that yields a value to the StoreStatus bodies the pool runs.
    template <typename Fn>
    std::invoke_result_t<Fn&, sqlite3*> run(StoreStatus (ConnectionPool::*runner)(const Body&),
                                            Fn& fn);

    const std::filesystem::path file_;

    std::mutex writerMutex_;
    std::atomic<int> writersWaiting_{0};
    sqlite3* writer_ = nullptr;  // opened by the first write when open() did not

    std::mutex readersMutex_;
    std::condition_variable readerReleased_;
    std::vector<sqlite3*> idleReaders_;
    std::vector<sqlite3*> allReaders_;
    int openingReaders_ = 0;
};

template <typename Fn>
std::invoke_result_t<Fn&, sqlite3*> ConnectionPool::write(Fn&& fn) {
    return run(&ConnectionPool::runWrite, fn);
}

template <typename Fn>
std::invoke_result_t<Fn&, sqlite3*> ConnectionPool::read(Fn&& fn) {
    return run(&ConnectionPool::runRead, fn);
}

template <typename Fn>
std::invoke_result_t<Fn&, sqlite3*> ConnectionPool::run(
    StoreStatus (ConnectionPool::*runner)(const Body&), Fn& fn) {
    using Result = std::invoke_result_t<Fn&, sqlite3*>;
    if constexpr (std::is_same_v<Result, StoreStatus>) {
        return (this->*runner)(std::ref(fn));
    } else {
        std::optional<Result> produced;
        const StoreStatus status = (this->*runner)([&](sqlite3* db) -> StoreStatus {
            produced.emplace(fn(db));
            if (!produced->ok()) {
                return StoreError{produced->error()};
            }
            return {};
        });
        if (!status.ok()) {
            return StoreError{status.error()};
        }
        return std::move(*produced);
    }
}

}  // namespace grubble
