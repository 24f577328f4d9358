// SQLite for GrubbleHelper alone, loaded when a request first needs the database instead of
// linked: most bridges answer a ping and end, and loading the library at start (all its symbols
// are bound at load) was over a quarter of their start. The system's shared library is still the
// one that runs, so it is updated with the system.
//
// Every SQLite function the helper calls is defined here, loads the library on first use and
// passes the call on. The definitions are hidden, so the library never binds its own calls to
// them. A call added elsewhere without a definition here is linked from the library as before:
// the helper stays correct, it only loads SQLite at start again (FramingTest notices).
#include <dlfcn.h>

#include <type_traits>

#pragma GCC visibility push(hidden)
#include <sqlite3.h>
#pragma GCC visibility pop

namespace {

#define GRUBBLE_SQLITE_CALLS(X)  \
    X(sqlite3_bind_blob64)       \
    X(sqlite3_bind_int64)        \
    X(sqlite3_bind_null)         \
    X(sqlite3_bind_text64)       \
    X(sqlite3_bind_zeroblob)     \
    X(sqlite3_busy_timeout)      \
    X(sqlite3_clear_bindings)    \
    X(sqlite3_close)             \
    X(sqlite3_column_blob)       \
    X(sqlite3_column_bytes)      \
    X(sqlite3_column_count)      \
    X(sqlite3_column_int64)      \
    X(sqlite3_column_name)       \
    X(sqlite3_column_text)       \
    X(sqlite3_column_type)       \
    X(sqlite3_errmsg)            \
    X(sqlite3_errstr)            \
    X(sqlite3_exec)              \
    X(sqlite3_finalize)          \
    X(sqlite3_free)              \
    X(sqlite3_get_autocommit)    \
    X(sqlite3_last_insert_rowid) \
    X(sqlite3_open_v2)           \
    X(sqlite3_prepare_v2)        \
    X(sqlite3_reset)             \
    X(sqlite3_step)

struct Sqlite {
#define GRUBBLE_SQLITE_POINTER(name) decltype(&::name) name = nullptr;
    GRUBBLE_SQLITE_CALLS(GRUBBLE_SQLITE_POINTER)
#undef GRUBBLE_SQLITE_POINTER
};

// The library's functions, or null when it cannot be loaded: then no database opens, and no
// other call can reach it with a handle.
const Sqlite* library() {
    static const Sqlite* const loaded = []() -> const Sqlite* {
        void* handle = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            return nullptr;
        }
        static Sqlite sqlite;
        bool complete = true;
#define GRUBBLE_SQLITE_LOAD(name)                                                \
    sqlite.name = reinterpret_cast<decltype(sqlite.name)>(dlsym(handle, #name)); \
    complete = complete && sqlite.name;
        GRUBBLE_SQLITE_CALLS(GRUBBLE_SQLITE_LOAD)
#undef GRUBBLE_SQLITE_LOAD
        return complete ? &sqlite : nullptr;
    }();
    return loaded;
}

// Passes a call on to the library; `otherwise` when it is not there.
template <class Function, class... Args>
std::invoke_result_t<Function, Args...> call(Function Sqlite::*function,
                                             std::invoke_result_t<Function, Args...> otherwise,
                                             Args... args) {
    const Sqlite* sqlite = library();
    return sqlite ? (sqlite->*function)(args...) : otherwise;
}

constexpr const char* kNoLibrary = "SQLite could not be loaded";

}  // namespace

extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
    if (!library()) {
        *db = nullptr;
        return SQLITE_CANTOPEN;
    }
    return library()->sqlite3_open_v2(filename, db, flags, vfs);
}

// Closing, finalizing or freeing nothing is done without loading anything.
int sqlite3_close(sqlite3* db) {
    return db ? call(&Sqlite::sqlite3_close, SQLITE_OK, db) : SQLITE_OK;
}

int sqlite3_busy_timeout(sqlite3* db, int milliseconds) {
    return call(&Sqlite::sqlite3_busy_timeout, SQLITE_MISUSE, db, milliseconds);
}

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**),
                 void* context, char** error) {
    return call(&Sqlite::sqlite3_exec, SQLITE_MISUSE, db, sql, callback, context, error);
}

void sqlite3_free(void* memory) {
    if (const Sqlite* sqlite = memory ? library() : nullptr) {
        sqlite->sqlite3_free(memory);
    }
}

const char* sqlite3_errmsg(sqlite3* db) {
    return call(&Sqlite::sqlite3_errmsg, kNoLibrary, db);
}

const char* sqlite3_errstr(int code) {
    return call(&Sqlite::sqlite3_errstr, kNoLibrary, code);
}

int sqlite3_get_autocommit(sqlite3* db) {
    return call(&Sqlite::sqlite3_get_autocommit, 1, db);
}

sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) {
    return call(&Sqlite::sqlite3_last_insert_rowid, sqlite3_int64{0}, db);
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement,
                       const char** tail) {
    return call(&Sqlite::sqlite3_prepare_v2, SQLITE_MISUSE, db, sql, bytes, statement, tail);
}

int sqlite3_step(sqlite3_stmt* statement) {
    return call(&Sqlite::sqlite3_step, SQLITE_MISUSE, statement);
}

int sqlite3_reset(sqlite3_stmt* statement) {
    return call(&Sqlite::sqlite3_reset, SQLITE_MISUSE, statement);
}

int sqlite3_finalize(sqlite3_stmt* statement) {
    return statement ? call(&Sqlite::sqlite3_finalize, SQLITE_OK, statement) : SQLITE_OK;
}

int sqlite3_clear_bindings(sqlite3_stmt* statement) {
    return call(&Sqlite::sqlite3_clear_bindings, SQLITE_MISUSE, statement);
}

int sqlite3_bind_blob64(sqlite3_stmt* statement, int index, const void* data, sqlite3_uint64 bytes,
                        void (*dispose)(void*)) {
    return call(&Sqlite::sqlite3_bind_blob64, SQLITE_MISUSE, statement, index, data, bytes,
                dispose);
}

int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 value) {
    return call(&Sqlite::sqlite3_bind_int64, SQLITE_MISUSE, statement, index, value);
}

int sqlite3_bind_null(sqlite3_stmt* statement, int index) {
    return call(&Sqlite::sqlite3_bind_null, SQLITE_MISUSE, statement, index);
}

int sqlite3_bind_text64(sqlite3_stmt* statement, int index, const char* text, sqlite3_uint64 bytes,
                        void (*dispose)(void*), unsigned char encoding) {
    return call(&Sqlite::sqlite3_bind_text64, SQLITE_MISUSE, statement, index, text, bytes, dispose,
                encoding);
}

int sqlite3_bind_zeroblob(sqlite3_stmt* statement, int index, int bytes) {
    return call(&Sqlite::sqlite3_bind_zeroblob, SQLITE_MISUSE, statement, index, bytes);
}

int sqlite3_column_count(sqlite3_stmt* statement) {
    return call(&Sqlite::sqlite3_column_count, 0, statement);
}

const char* sqlite3_column_name(sqlite3_stmt* statement, int column) {
    return call(&Sqlite::sqlite3_column_name, static_cast<const char*>(nullptr), statement, column);
}

int sqlite3_column_type(sqlite3_stmt* statement, int column) {
    return call(&Sqlite::sqlite3_column_type, SQLITE_NULL, statement, column);
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column) {
    return call(&Sqlite::sqlite3_column_int64, sqlite3_int64{0}, statement, column);
}

const unsigned char* sqlite3_column_text(sqlite3_stmt* statement, int column) {
    return call(&Sqlite::sqlite3_column_text, static_cast<const unsigned char*>(nullptr), statement,
                column);
}

const void* sqlite3_column_blob(sqlite3_stmt* statement, int column) {
    return call(&Sqlite::sqlite3_column_blob, static_cast<const void*>(nullptr), statement, column);
}

int sqlite3_column_bytes(sqlite3_stmt* statement, int column) {
    return call(&Sqlite::sqlite3_column_bytes, 0, statement, column);
}

}  // extern "C"
