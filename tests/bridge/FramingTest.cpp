// The conversation with the browser: frames, request types, replies and how the process ends.
#include <sys/stat.h>

#include <fstream>

#include "BridgeProcess.h"
#include "shared/DataDirectory.h"

namespace grubble::testing {
namespace {

// Tests here set up the data directory first, then start a real bridge process, because the
// database is opened before any request arrives. They then exchange whole frames through
// request(), or write raw bytes when the framing itself is under test, and judge the result by
// reply or exit status.
class FramingTest : public BridgeTest {};

TEST_F(FramingTest, PingEchoesAnyRequestIdUnchanged) {
    createSchema();
    auto bridge = startBridge();
    // With no requestId in the request, the reply has no such key at all; a null id, below, is
    // echoed as null.
    EXPECT_EQ(bridge->request({{"type", "ping"}}), Json({{"ok", true}}));
    // The ids include 2^64 - 1, which a detour through double or a signed 64-bit integer would
    // change.
    for (const Json& id : {Json(12), Json("abc"), Json(nullptr), Json::parse(R"({"a":[1,2.5]})"),
                           Json(18446744073709551615ull)}) {
        const auto answer = bridge->request({{"type", "ping"}, {"requestId", id}});
        ASSERT_TRUE(answer) << id;
        EXPECT_EQ(*answer, Json({{"ok", true}, {"requestId", id}}));
    }
}

TEST_F(FramingTest, UnknownTypesAreAnsweredAndTheLoopGoesOn) {
    createSchema();
    auto bridge = startBridge();
    struct Case {
        Json request;
        Json reply;
    };
    // A missing type and one that is not a string are both reported as an empty name. Matching is
    // case-sensitive, so "PING" is unknown.
    const Case cases[] = {
        {{{"requestId", 7}},
         {{"ok", false}, {"error", "Unknown message type: "}, {"requestId", 7}}},
        {{{"type", "PING"}}, {{"ok", false}, {"error", "Unknown message type: PING"}}},
        {{{"type", "feedcurrenttab"}},
         {{"ok", false}, {"error", "Unknown message type: feedcurrenttab"}}},
        {{{"type", 5}}, {{"ok", false}, {"error", "Unknown message type: "}}},
        {{{"type", ""}}, {{"ok", false}, {"error", "Unknown message type: "}}},
        {{{"type", "ñam 🍕"}}, {{"ok", false}, {"error", "Unknown message type: ñam 🍕"}}},
    };
    // One bridge takes all the cases, so each answer also shows that the loop survived the case
    // before.
    for (const auto& c : cases) {
        EXPECT_EQ(bridge->request(c.request), c.reply) << c.request;
    }
    EXPECT_EQ(bridge->request({{"type", "ping"}}), Json({{"ok", true}}));
}

// Each input ends the bridge quietly: no reply, status 0, and what follows is never read.
TEST_F(FramingTest, MalformedOrEndedInputEndsTheProcessWithStatusZero) {
    auto u32 = [](uint32_t n) {
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &n, 4);
        return bytes;
    };
    const std::string ping = frame(Json{{"type", "ping"}});
    struct Case {
        const char* name;
        std::string input;
        // True where the input is merely incomplete: the bridge would wait for the rest until its
        // input closes. The other cases must end it with the input still open.
        bool thenClose;
    };
    // The trailing ping would draw a reply if the bridge read on. Bodies containing a NUL need an
    // explicit length (29 + 1 + 15 = 45), since a string built from a plain literal stops at the
    // first NUL.
    const Case cases[] = {
        {"length zero", u32(0) + ping, false},
        {"length of a million", u32(1'000'000) + std::string(16, 'x') + ping, false},
        {"top level array", frame(std::string("[1,2]")) + ping, false},
        {"not json", frame(std::string("{nope")) + ping, false},
        {"json string", frame(std::string("\"ping\"")) + ping, false},
        // The whole body counts: an object followed by anything else is not one message.
        {"object then a NUL and another",
         frame(std::string("{\"type\":\"ping\",\"requestId\":1}\0{\"type\":\"ping\"}", 45)) + ping,
         false},
        {"object then a NUL", frame(std::string("{\"type\":\"ping\"}\0", 16)) + ping, false},
        {"object then garbage", frame(std::string("{\"type\":\"ping\"} x")) + ping, false},
        {"ends inside the length", std::string("\x05\x00", 2), true},
        {"ends inside the body", u32(20) + "{\"type\":", true},
        {"no input at all", "", true},
    };
    createSchema();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bridge = startBridge();
        bridge->process().write(c.input);
        if (c.thenClose) {
            bridge->process().closeInput();
        }
        EXPECT_TRUE(bridge->process().outputEnds());
        EXPECT_EQ(bridge->process().wait(), 0);
    }
}

TEST_F(FramingTest, LargestFrameIsReadAndHandled) {
    createSchema();
    auto bridge = startBridge();
    Json request = {{"type", "ping"}, {"requestId", 1}, {"pad", ""}};
    // Size with an empty pad, 38 bytes. Each 'p' needs no escaping and adds one byte, so 999,961
    // of them give 999,999, one below the length refused above.
    const size_t overhead = request.dump().size();
    request["pad"] = std::string(999'999 - overhead, 'p');
    ASSERT_EQ(request.dump().size(), 999'999u);
    EXPECT_EQ(bridge->request(request), Json({{"ok", true}, {"requestId", 1}}));
}

// The database is opened when a request first needs it; what needs none is answered as usual
// however broken the database is. The first that needs it is answered "DB open failed" without
// its requestId (the extension takes that as the bridge's last word), and the bridge ends.
TEST_F(FramingTest, DatabaseThatCannotOpenIsReportedWhenFirstNeededWithStatusOne) {
    const Json tab = {{"url", "https://a.example/"}, {"title", "A"}, {"domain", "a.example"}};
    const Json dbOpenFailed = {{"ok", false}, {"error", "DB open failed"}};
    struct Case {
        const char* name;
        Json request;
    };
    const Case needing[] = {
        {"a tab", {{"type", "feedCurrentTab"}, {"tab", tab}, {"requestId", 1}}},
        {"a batch", {{"type", "feedAllTabs"}, {"tabs", {tab}}, {"requestId", 2}}},
    };
    for (const auto& c : needing) {
        SCOPED_TRACE(c.name);
        // A directory where the database file should be: SQLite cannot open it.
        std::filesystem::create_directories(dataDir() / kDatabaseFileName);
        auto bridge = startBridge();
        EXPECT_EQ(bridge->request({{"type", "ping"}, {"requestId", 3}}),
                  Json({{"ok", true}, {"requestId", 3}}));
        EXPECT_EQ(bridge->request({{"type", "tabCount"}, {"count", 4}}), Json({{"ok", true}}));
        EXPECT_EQ(bridge->request({{"type", "feedCurrentTab"}, {"tab", "not a tab"}}),
                  Json({{"ok", false}, {"error", "Invalid tab data"}}));
        std::ofstream(dataDir() / kSleepMarkerFileName).put('z');
        EXPECT_EQ(bridge->request(c.request).value_or(Json::object()).value("error", ""), "asleep");
        std::filesystem::remove(dataDir() / kSleepMarkerFileName);

        EXPECT_EQ(bridge->request(c.request), dbOpenFailed);
        EXPECT_TRUE(bridge->process().outputEnds()) << "nothing after the last word";
        EXPECT_EQ(bridge->process().wait(), 1);
    }
}

TEST_F(FramingTest, ClosedOutputEndsTheBridgeQuietly) {
    createSchema();
    auto bridge = startBridge();
    bridge->process().closeOutput();
    bridge->send({{"type", "ping"}});
    // Not killed by SIGPIPE: an orderly end with status 0.
    EXPECT_EQ(bridge->process().wait(), 0);
}

// A browser may start a bridge before the app ever ran: the bridge makes the data directory for
// the command file. Most bridges answer a ping and end, and a ping needs no database: none is
// made and SQLite is not even loaded until a feed needs them.
TEST_F(FramingTest, DataDirectoryIsCreatedPrivateAndTheDatabaseOnlyWhenNeeded) {
    auto bridge = startBridge();
    const auto sqliteLoaded = [&] {
        std::ifstream maps("/proc/" + std::to_string(bridge->process().pid()) + "/maps");
        const std::string mapped{std::istreambuf_iterator<char>(maps), {}};
        return mapped.find("libsqlite3") != std::string::npos;
    };
    EXPECT_EQ(bridge->request({{"type", "ping"}}), Json({{"ok", true}}));
    ASSERT_TRUE(bridge->waitUntilRelaying());
    struct stat info {};
    ASSERT_EQ(stat(dataDir().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_regular_file(dataDir() / kOutboundFileName));
    EXPECT_FALSE(std::filesystem::exists(dataDir() / kDatabaseFileName));
    EXPECT_FALSE(sqliteLoaded());

    // No tables yet: the feed fails, but the database is made.
    EXPECT_EQ(bridge->request({{"type", "feedCurrentTab"},
                               {"tab", {{"url", "u"}, {"title", "t"}, {"domain", "d"}}}}),
              Json({{"ok", false}, {"error", "DB write failed"}}));
    EXPECT_TRUE(std::filesystem::exists(dataDir() / kDatabaseFileName));
    EXPECT_TRUE(sqliteLoaded());
}

TEST_F(FramingTest, DeeplyNestedRequestDoesNotCrashTheBridge) {
    createSchema();
    auto bridge = startBridge();
    // 800,000 brackets and 28 other bytes stay under the frame limit, so the nesting is what gets
    // tested, not the size.
    const size_t depth = 400'000;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    bridge->process().write(frame(R"({"type":"ping","requestId":)" + nested + "}"));
    // Either answered or ended in order; never killed by a signal.
    bridge->process().closeInput();
    // Drain the output before waiting: an echoed id this large overfills a pipe, and a bridge
    // blocked on writing would never exit.
    while (bridge->readFrame()) {
    }
    EXPECT_EQ(bridge->process().wait(), 0);
}

}  // namespace
}  // namespace grubble::testing
