/*
 * Wraps SQLite's C calls so that a statement which fails to prepare keeps a null handle, and
 * binding or stepping it then reports failure; callers can chain binds and a run with && and check
 * once. A statement is prepared, bound, stepped, read by column while a row is current, and
 * finalised on destruction. A transaction opens through execute and, unless a commit succeeded, is
 * rolled back when its object goes.
 */
#include "shared/SqliteStatement.h"

namespace grubble {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
    // The length is passed because a string_view need not end in a zero byte.
    if (db && sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
                  SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

bool SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary such as
    // formatDateText(now) may die before the step.
    return stmt_ && sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8) == SQLITE_OK;
}

bool SqliteStatement::bind(int index, int64_t value) {
    return stmt_ && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool SqliteStatement::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

bool SqliteStatement::bind(int index, const std::optional<int64_t>& value) {
    return value ? bind(index, *value) : bindNull(index);
}

bool SqliteStatement::bind(int index, const std::optional<std::vector<uint8_t>>& blob) {
    if (!blob) {
        return bindNull(index);
    }
    if (blob->empty()) {
        // An empty blob is still a value; a null data pointer would store NULL instead.
        return stmt_ && sqlite3_bind_zeroblob(stmt_, index, 0) == SQLITE_OK;
    }
    return stmt_ && sqlite3_bind_blob64(stmt_, index, blob->data(), blob->size(),
                                        SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqliteStatement::bindNull(int index) {
    return stmt_ && sqlite3_bind_null(stmt_, index) == SQLITE_OK;
}

int SqliteStatement::step() {
    return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE;
}

void SqliteStatement::reset() {
    if (stmt_) {
        sqlite3_reset(stmt_);
        // sqlite3_reset keeps the bound values; clearing them makes a parameter left unbound NULL
        // instead of the previous row's value.
        sqlite3_clear_bindings(stmt_);
    }
}

int SqliteStatement::columnIndex(std::string_view name) const {
    const int count = stmt_ ? sqlite3_column_count(stmt_) : 0;
    for (int i = 0; i < count; ++i) {
        if (name == sqlite3_column_name(stmt_, i)) {
            return i;
        }
    }
    return -1;
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// NULL reads as 0, so a caller that must tell them apart asks isNull first, as decide does for
// sessionId.
int64_t SqliteStatement::int64At(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string SqliteStatement::textAt(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    // The size is asked for after the text, whose call may convert the value and change its
    // length.
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
}

std::vector<uint8_t> SqliteStatement::blobAt(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

SqliteTransaction::SqliteTransaction(sqlite3* db, const char* begin, std::string* error)
    : db_(db), open_(execute(db, begin, error)) {}

SqliteTransaction::~SqliteTransaction() {
    // With autocommit back on, SQLite has already ended the transaction and a ROLLBACK would only
    // fail.
    if (open_ && !sqlite3_get_autocommit(db_)) {
        execute(db_, "ROLLBACK");
    }
}

bool SqliteTransaction::commit(std::string* error) {
    if (!open_ || lost()) {
        if (error) {
            *error = "the transaction was rolled back";
        }
        return false;
    }
    if (!execute(db_, "COMMIT", error)) {
        // open_ stays true here, so the destructor still rolls back if SQLite kept the transaction
        // open.
        return false;
    }
    open_ = false;
    return true;
}

bool execute(sqlite3* db, const char* sql, std::string* error) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK && error) {
        *error = message ? message : sqlite3_errstr(rc);
    }
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

std::string errorMessageOf(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

}  // namespace grubble
