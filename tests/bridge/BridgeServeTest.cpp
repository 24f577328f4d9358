// A request that fails inside the bridge still gets an answer, and the answer itself cannot fail.
// Requests read from the browser are always valid UTF-8 JSON, so the failure is made in-process:
// text that is not UTF-8 makes writing the reply throw.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "TempDir.h"
#include "bridge/Bridge.h"
#include "shared/NotificationPoster.h"

namespace grubble::testing {
namespace {

using bridge::Bridge;
using bridge::Json;

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

class BridgeServeTest : public ::testing::Test {
protected:
    // The frame the bridge wrote, or nothing when it wrote none. Serving is synchronous, so
    // whatever it wrote is already in the pipe.
    std::optional<Json> written() {
        pollfd ready{pipe_.fds[0], POLLIN, 0};
        if (::poll(&ready, 1, 0) != 1) {
            return std::nullopt;
        }
        const auto prefix = bridge::readExactly(pipe_.fds[0], 4);
        uint32_t length = 0;
        std::memcpy(&length, prefix.value().data(), sizeof length);
        return Json::parse(bridge::readExactly(pipe_.fds[0], length).value());
    }

    TempDir dataDir_;
    Pipe pipe_;
    bridge::FrameWriter out_{pipe_.fds[1]};
    NotificationPoster poster_;
    // No request below reaches the database.
    Bridge bridge_{dataDir_.path(), nullptr, out_, poster_};
};

TEST_F(BridgeServeTest, RequestThatFailsInsideTheBridgeIsAnsweredWithItsRequestId) {
    const std::string notUtf8 = "\xff\xfe";
    const Json failed = {{"ok", false}, {"error", Bridge::kRequestFailed}};
    auto withId = [&](const Json& id) {
        Json reply = failed;
        reply["requestId"] = id;
        return reply;
    };
    struct Case {
        const char* name;
        Json request;
        std::optional<Json> reply;
    };
    const Json structuredId = {{"a", {1, "b"}}};
    const Case cases[] = {
        {"numeric id", {{"type", notUtf8}, {"requestId", 7}}, withId(7)},
        {"null id", {{"type", notUtf8}, {"requestId", nullptr}}, withId(nullptr)},
        {"structured id", {{"type", notUtf8}, {"requestId", structuredId}}, withId(structuredId)},
        {"no id", {{"type", notUtf8}}, failed},
        // The error reply could not carry the id either: nothing is written, nothing thrown.
        {"id that cannot be written", {{"type", "ping"}, {"requestId", notUtf8}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bridge_.serve(c.request);
        EXPECT_EQ(written(), c.reply);
        EXPECT_EQ(written(), std::nullopt);  // exactly one frame, or none
    }
    // The bridge goes on serving.
    bridge_.serve({{"type", "ping"}, {"requestId", 8}});
    EXPECT_EQ(written(), Json({{"ok", true}, {"requestId", 8}}));
}

}  // namespace
}  // namespace grubble::testing
