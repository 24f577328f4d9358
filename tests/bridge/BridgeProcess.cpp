/*
 * Drives the helper executable as a child process and lets tests inspect what it leaves behind.
 * Requests go out as length-prefixed JSON through the child's input, and readFrame() undoes the
 * same framing on its output. The two wait functions poll /proc to learn what the child's threads
 * are blocked in, since no frame reports that. The fixture ties the child to one temporary home
 * and one private bus, so tests see its effects through a second database connection and a bus
 * listener. The row helpers share the connection that db() opens on first use, and need the tables
 * to exist by then.
 */
#include "BridgeProcess.h"

#include <sys/syscall.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "shared/DataDirectory.h"
#include "shared/DateText.h"
#include "shared/Schema.h"

namespace grubble::testing {

// The prefix counts the body alone, not its own four bytes: on a little-endian machine "{}"
// becomes 02 00 00 00 7b 7d.
std::string frame(const std::string& body) {
    const auto length = static_cast<uint32_t>(body.size());
    std::string bytes(sizeof length, '\0');
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes + body;
}

std::string frame(const Json& body) {
    return frame(body.dump());
}

void createSchema(const std::filesystem::path& dataDir) {
    // ASSERT_ macros leave by a plain return, so this function has to stay void.
    ASSERT_TRUE(makePrivateDirectory(dataDir));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dataDir / kDatabaseFileName).c_str(), &db), SQLITE_OK);
    for (const auto& migration : migrations()) {
        for (const auto& statement : migration.statements) {
            EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << statement;
        }
    }
    // WAL mode is recorded in the database file, so connections opened later use it without
    // asking.
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

std::vector<std::string> firefoxArguments(const std::filesystem::path& home) {
    return {(home / ".mozilla/native-messaging-hosts/com.grubble.bridge.json").string(),
            "grubble@grubble.app"};
}

std::vector<std::string> chromiumArguments() {
    return {"chrome-extension://cnhfhbdoggjjpbijoljokgpmafkokkod/"};
}

BridgeProcess::BridgeProcess(const std::filesystem::path& home, const std::string& busAddress,
                             const std::vector<std::string>& arguments) {
    ChildProcess::Options options;
    options.arguments = arguments;
    // dataDir() looks under .local/share in the home, the XDG default when XDG_DATA_HOME is unset;
    // a value taken from the developer's session would name another place.
    options.environment = {{"HOME", home.string()},
                           {"XDG_DATA_HOME", std::nullopt},
                           {"DBUS_SESSION_BUS_ADDRESS", busAddress}};
    process_ = std::make_unique<ChildProcess>(GRUBBLE_HELPER_PATH, options);
}

// Each of the two reads gets the full deadline, not a shared one. A body that is not valid JSON
// makes parse() throw instead of returning nothing.
std::optional<Json> BridgeProcess::readFrame(std::chrono::milliseconds deadline) {
    const auto prefix = process_->read(4, deadline);
    if (!prefix) {
        return std::nullopt;
    }
    uint32_t length = 0;
    std::memcpy(&length, prefix->data(), sizeof length);
    const auto body = process_->read(length, deadline);
    if (!body) {
        return std::nullopt;
    }
    return Json::parse(*body);
}

// Nothing matches answers to requests: the next frame in the output is taken as the answer, so
// frames still due from earlier send() calls must be read first.
std::optional<Json> BridgeProcess::request(const Json& request) {
    if (!send(request)) {
        return std::nullopt;
    }
    return readFrame();
}

bool BridgeProcess::waitUntilSleeping(std::chrono::milliseconds deadline) {
    // The first number in /proc/<pid>/syscall is the call the task is blocked in ("running"
    // while it is not blocked).
    const std::string path = "/proc/" + std::to_string(process_->pid()) + "/syscall";
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        // Opened anew in each round, to get the state of that moment. The text "running" fails the
        // extraction and counts as not sleeping.
        std::ifstream file(path);
        long call = -1;
        if (file >> call && (call == SYS_nanosleep || call == SYS_clock_nanosleep)) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

bool BridgeProcess::waitUntilRelaying(std::chrono::milliseconds deadline) {
    const std::string main = std::to_string(process_->pid());
    const std::filesystem::path tasks = "/proc/" + main + "/task";
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        // With an error code, a task directory that cannot be opened yields an empty loop and
        // another try instead of an exception.
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            if (task.path().filename() == main) {
                continue;  // the main thread reads requests
            }
            // The watch waits in poll on two descriptors, the file's and the one that stops it
            // (before the watch, the thread waits on the second alone).
            std::ifstream file(task.path() / "syscall");
            // The line holds the call number in decimal, then its arguments in hexadecimal. On
            // x86-64, "7 0x7f10 0x2 ..." gives call 7 (poll), skips the pointer as text and reads
            // count as 2. std::hex must come after the call number, and poll and ppoll share these
            // first two arguments.
            long call = -1;
            std::string fds;
            unsigned long count = 0;
            if (file >> call >> fds >> std::hex >> count &&
                (call == SYS_poll || call == SYS_ppoll) && count == 2) {
                return true;
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

BridgeTest::BridgeTest() = default;

// Runs before the members are destroyed, so the connection closes while home_ still exists.
// Closing a null handle does nothing, which covers tests that never called db().
BridgeTest::~BridgeTest() {
    sqlite3_close(db_);
}

std::filesystem::path BridgeTest::dataDir() const {
    return home_.path() / ".local/share" / kDataDirectoryName;
}

void BridgeTest::createSchema() {
    // Unqualified, the name would find this member first, which takes no argument.
    testing::createSchema(dataDir());
}

std::unique_ptr<BridgeProcess> BridgeTest::startBridge(const std::vector<std::string>& arguments) {
    return std::make_unique<BridgeProcess>(home_.path(), bus_.address(), arguments);
}

// SQLite creates a missing database file but not its directory, hence the order here. The file it
// creates has no tables. The timeout lets a test's statement wait up to five seconds for a lock
// held by the bridge.
sqlite3* BridgeTest::db() {
    if (!db_) {
        makePrivateDirectory(dataDir());
        const auto path = (dataDir() / kDatabaseFileName).string();
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path;
        }
        sqlite3_busy_timeout(db_, 5000);
    }
    return db_;
}

std::vector<std::vector<std::optional<std::string>>> BridgeTest::rows(const std::string& sql) {
    std::vector<std::vector<std::optional<std::string>>> result;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db()) << " in " << sql;
        return result;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        auto& row = result.emplace_back();
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            // The pointer is null for NULL but not for an empty string, and it lasts only until
            // the next step, so the text is copied.
            const auto* text = sqlite3_column_text(stmt, i);
            row.push_back(text ? std::optional<std::string>(reinterpret_cast<const char*>(text))
                               : std::nullopt);
        }
    }
    sqlite3_finalize(stmt);
    return result;
}

// The name is spliced into the SQL, so it must be a plain table name. An empty table gives 0; -1
// means the query itself failed, which rows() has already reported.
int64_t BridgeTest::count(const std::string& table) {
    const auto result = rows("SELECT count(*) FROM " + table);
    return result.empty() ? -1 : std::stoll(*result[0][0]);
}

int64_t BridgeTest::insertTab(int secondsAgo, std::optional<int64_t> sessionId, bool batch) {
    const std::string savedAt = formatDateText(nowMoment() - std::chrono::seconds(secondsAgo));
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db(),
                       "INSERT INTO tab_record (url, title, domain, savedAt, sourceBrowser, "
                       "wasBatchSaved, sessionId) VALUES ('https://old.example/', 'Old', "
                       "'old.example', ?, 'chrome', ?, ?)",
                       -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, savedAt.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 2, batch ? 1 : 0);
    if (sessionId) {
        sqlite3_bind_int64(stmt, 3, *sessionId);
    } else {
        sqlite3_bind_null(stmt, 3);
    }
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db());
    sqlite3_finalize(stmt);
    // The row id is kept per connection, so inserts by the bridge cannot change it.
    return sqlite3_last_insert_rowid(db());
}

// The tabCount value is stored as given, independent of how many tabs insertTab() adds to the
// session.
int64_t BridgeTest::insertSession(int64_t tabCount) {
    const std::string sql = "INSERT INTO session_record (createdAt, tabCount) VALUES ('" +
                            formatDateText(nowMoment()) + "', " + std::to_string(tabCount) + ")";
    EXPECT_EQ(sqlite3_exec(db(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    return sqlite3_last_insert_rowid(db());
}

// Uses up the listener's queue: after A, B and the marker it returns {A, B}, and a second call
// starts behind that marker. This relies on the bus keeping one sender's messages in order, and a
// test must not post the count 424242 itself, or the list ends there.
std::vector<Posted> BridgeTest::postedBefore(BridgeProcess& bridge) {
    const auto answer = bridge.request({{"type", "tabCount"}, {"count", 424242}});
    EXPECT_TRUE(answer.has_value());
    std::vector<Posted> before;
    while (auto posted = listener_.next()) {
        if (*posted == Posted{"com.grubble.tabCount", "424242"}) {
            return before;
        }
        before.push_back(*posted);
    }
    ADD_FAILURE() << "the marker notification never arrived";
    return before;
}

}  // namespace grubble::testing
