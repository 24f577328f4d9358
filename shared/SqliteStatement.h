#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grubble {

// A prepared statement that finalises itself. Text and blobs are always bound as copies, and
// only through parameters: no statement is ever built from user data.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // False when the statement could not be prepared; every other call is then harmless.
    bool prepared() const { return stmt_ != nullptr; }

    // Parameters count from 1. Each returns false when SQLite refuses the value.
    bool bind(int index, std::string_view text);
    bool bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    bool bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    bool bind(int index, int64_t value);
    bool bind(int index, const std::optional<std::string>& text);
    bool bind(int index, const std::optional<int64_t>& value);
    bool bind(int index, const std::optional<std::vector<uint8_t>>& blob);
    bool bindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Steps once and tells whether the statement ran to completion.
    bool run() { return step() == SQLITE_DONE; }
    // Makes the statement ready to run again with new bindings.
    void reset();

    // Columns of the current row, by index or by name (-1 when absent).
    int columnIndex(std::string_view name) const;
    bool isNull(int column) const;
    int64_t int64At(int column) const;
    std::string textAt(int column) const;
    std::vector<uint8_t> blobAt(int column) const;

    sqlite3_stmt* handle() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// A transaction that rolls itself back unless committed, so no failure or early return can leave
// a connection inside one.
class SqliteTransaction {
public:
    // `begin` is the statement that opens it ("BEGIN", "BEGIN IMMEDIATE").
    SqliteTransaction(sqlite3* db, const char* begin, std::string* error = nullptr);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool open() const { return open_; }
    // SQLite ends a transaction by itself after some errors (a full disk, I/O): then nothing
    // written in it so far will land.
    bool lost() const { return open_ && sqlite3_get_autocommit(db_); }
    bool commit(std::string* error = nullptr);

private:
    sqlite3* db_;
    bool open_;
};

// Runs statements that take no parameters and return no rows (pragmas, DDL, BEGIN/COMMIT).
bool execute(sqlite3* db, const char* sql, std::string* error = nullptr);

// SQLite's words for the last failure on `db`; null is a connection it could not even allocate.
std::string errorMessageOf(sqlite3* db);

}  // namespace grubble
