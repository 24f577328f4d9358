#pragma once

#include <sqlite3.h>

#include <filesystem>

#include "Framing.h"

namespace grubble {
class NotificationPoster;
}

namespace grubble::bridge {

// The request side of the bridge: reads frames, answers each request, tells the app what
// happened. Runs on the main thread, which alone uses the database handle.
class Bridge {
public:
    Bridge(std::filesystem::path dataDir, sqlite3* db, FrameWriter& out,
           NotificationPoster& poster);

    // Serves requests from `inFd` one after another until the input ends, a frame is
    // malformed, or the browser stops reading our output.
    void run(int inFd);

    // Answers one request object.
    void handle(const Json& request);

private:
    void reply(Json object, const Json& request);
    void handleTabCount(const Json& request);
    void handleFeedCurrentTab(const Json& request);
    void handleFeedAllTabs(const Json& request);
    void handleTabClosedFromWindow(const Json& request);

    std::filesystem::path dataDir_;
    sqlite3* db_;
    FrameWriter& out_;
    NotificationPoster& poster_;
};

}  // namespace grubble::bridge
