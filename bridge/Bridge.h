#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/Framing.h"
#include "bridge/SourceBrowser.h"

namespace grubble {
class NotificationPoster;
}

namespace grubble::bridge {

// The request side of the bridge: reads frames, answers each request, tells the app what
// happened. Runs on the main thread, which alone uses the database handle.
class Bridge {
public:
    // With a null `db`, the database in `dataDir` is opened when a request first needs it (most
    // bridges answer a ping and end), and closed with the bridge. Tabs are stored as fed from
    // `sourceBrowser`.
    Bridge(std::filesystem::path dataDir, sqlite3* db, FrameWriter& out, NotificationPoster& poster,
           std::string_view sourceBrowser = kChrome);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Serves requests from `inFd` one after another until the input ends, a frame is
    // malformed, or the browser stops reading our output: true then. False when the database
    // could not be opened; that was the last thing said to the browser. `whenIdle` runs once,
    // the first time no request is waiting: work that must not hold up an answer.
    bool run(int inFd, std::function<void()> whenIdle = {});

    // Answers one request object and never throws. A request whose handling fails part-way
    // (out of memory, a reply that cannot be written as JSON) still gets an error reply carrying
    // its "requestId", unless it was already answered or is of a type that is never answered.
    void serve(const Json& request);

    // Answers one request object; may throw, which serve() turns into an error reply.
    void handle(const Json& request);

    // The error text of a request that failed inside the bridge.
    static constexpr const char* kRequestFailed = "Grubble could not handle this request";

private:
    // The database, opened on first need. Null when it cannot be opened: the browser has then
    // been told so, and nothing more is served.
    sqlite3* database();
    void reply(Json object, const Json& request);
    void replyRequestFailed(const Json& request) noexcept;
    void handleTabCount(const Json& request);
    void handleFeedCurrentTab(const Json& request);
    void handleFeedAllTabs(const Json& request);
    void handleTabClosedFromWindow(const Json& request);

    std::filesystem::path dataDir_;
    sqlite3* db_;
    bool ownsDb_;
    bool dbOpenFailed_ = false;
    FrameWriter& out_;
    NotificationPoster& poster_;
    std::string sourceBrowser_;
    // Whether the request being served has had its frame written (or given up on).
    bool replied_ = false;
};

}  // namespace grubble::bridge
