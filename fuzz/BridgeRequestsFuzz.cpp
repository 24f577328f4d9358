// The bridge as the browser drives it: the input is its standard input, frames and all, served by
// Bridge::run against a real database in the app's schema. Every request read must be answered
// exactly once, carrying its requestId, but window reports, which never are; reading stops at
// the first malformed frame. Sessions must count exactly the tabs they hold.
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "bridge/Bridge.h"
#include "shared/NotificationPoster.h"
#include "shared/Schema.h"

namespace bridge = grubble::bridge;
using bridge::Json;

namespace {

void execute(sqlite3* db, const std::string& sql) {
    GRUBBLE_FUZZ_CHECK(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK);
}

int64_t integer(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    GRUBBLE_FUZZ_CHECK(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK);
    GRUBBLE_FUZZ_CHECK(sqlite3_step(statement) == SQLITE_ROW);
    const int64_t value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

int memoryFile(const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC);
    GRUBBLE_FUZZ_CHECK(fd >= 0);
    return fd;
}

// Made once per process: the database, the bridge's input and output, and a poster.
struct Setting {
    Setting() {
        // Posting must neither reach a real listener nor wait on one: with no bus at this
        // address the poster's one connection attempt fails and every post is a no-op.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/grubble-fuzz-bus", 1);
        dataDir = grubble::fuzz::scratchDirectory() / "data";
        std::filesystem::create_directories(dataDir);
        const std::string file = (dataDir / "grubble.sqlite").string();
        GRUBBLE_FUZZ_CHECK(sqlite3_open(file.c_str(), &db) == SQLITE_OK);
        for (const auto& migration : grubble::migrations()) {
            for (const auto& statement : migration.statements) {
                execute(db, statement);
            }
        }
        // As the app keeps it, less the waits for the disk, which only slow the fuzzer down.
        execute(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF");
    }
    ~Setting() { sqlite3_close(db); }

    std::filesystem::path dataDir;
    sqlite3* db = nullptr;
    int in = memoryFile("requests");
    int out = memoryFile("replies");
    bridge::FrameWriter writer{out};
    grubble::NotificationPoster poster;
};

// The requests that must be answered, read by the framing rules on their own.
std::vector<Json> answerableRequests(std::string_view input) {
    std::vector<Json> requests;
    while (input.size() >= 4) {
        uint32_t length = 0;
        std::memcpy(&length, input.data(), sizeof length);
        input.remove_prefix(4);
        if (length == 0 || length > bridge::kMaxFrameLength || input.size() < length) {
            break;
        }
        Json request = bridge::parseMessage(input.substr(0, length));
        input.remove_prefix(length);
        if (!request.is_object()) {
            break;
        }
        const auto type = request.find("type");
        if (type == request.end() || *type != "tabClosedFromWindow") {
            requests.push_back(std::move(request));
        }
    }
    return requests;
}

std::vector<Json> framesIn(int fd) {
    std::string bytes;
    char chunk[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        GRUBBLE_FUZZ_CHECK(got >= 0);
        if (got == 0) {
            break;
        }
        bytes.append(chunk, static_cast<size_t>(got));
        at += got;
    }
    std::vector<Json> frames;
    std::string_view rest(bytes);
    while (!rest.empty()) {
        GRUBBLE_FUZZ_CHECK(rest.size() >= 4);
        uint32_t length = 0;
        std::memcpy(&length, rest.data(), sizeof length);
        rest.remove_prefix(4);
        GRUBBLE_FUZZ_CHECK(rest.size() >= length);
        frames.push_back(Json::parse(rest.substr(0, length), nullptr, false));
        rest.remove_prefix(length);
    }
    return frames;
}

}  // namespace

GRUBBLE_FUZZ_TARGET(BridgeRequestsFuzz) {
    static Setting setting;
    // Every input meets the same empty tables, so a crash replays from its input alone.
    execute(setting.db,
            "DELETE FROM tab_record; DELETE FROM session_record; DELETE FROM sqlite_sequence");
    GRUBBLE_FUZZ_CHECK(::ftruncate(setting.in, 0) == 0 && ::ftruncate(setting.out, 0) == 0);
    GRUBBLE_FUZZ_CHECK(::pwrite(setting.in, data, size, 0) == static_cast<ssize_t>(size));
    GRUBBLE_FUZZ_CHECK(::lseek(setting.in, 0, SEEK_SET) == 0 &&
                       ::lseek(setting.out, 0, SEEK_SET) == 0);

    bridge::Bridge(setting.dataDir, setting.db, setting.writer, setting.poster).run(setting.in);

    const std::vector<Json> requests =
        answerableRequests(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::vector<Json> replies = framesIn(setting.out);
    GRUBBLE_FUZZ_CHECK(replies.size() == requests.size());
    for (size_t i = 0; i < replies.size(); ++i) {
        const Json& reply = replies[i];
        GRUBBLE_FUZZ_CHECK(reply.is_object() && reply.contains("ok") && reply["ok"].is_boolean());
        const auto id = requests[i].find("requestId");
        if (id == requests[i].end()) {
            GRUBBLE_FUZZ_CHECK(!reply.contains("requestId"));
        } else {
            GRUBBLE_FUZZ_CHECK(reply.contains("requestId") && reply["requestId"] == *id);
        }
    }
    GRUBBLE_FUZZ_CHECK(integer(setting.db,
                               "SELECT count(*) FROM session_record s WHERE s.tabCount != "
                               "(SELECT count(*) FROM tab_record t WHERE t.sessionId = s.id)") ==
                       0);
    return 0;
}
