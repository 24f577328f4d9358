// GrubbleHelper: the browser's native-messaging host. The browser starts one per extension
// connection; it stores fed tabs, answers on stdout and tells the app what happened.
#include <sqlite3.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "Bridge.h"
#include "BridgeStore.h"
#include "DataDirectory.h"
#include "Framing.h"
#include "NotificationPoster.h"
#include "OutboundRelay.h"

int main() {
    using namespace grubble;
    // A browser that closes our output must not kill us with a signal; writes fail instead
    // and we end quietly.
    std::signal(SIGPIPE, SIG_IGN);

    const std::filesystem::path dataDir = dataDirectory();
    makePrivateDirectory(dataDir);  // a failure shows up as the database failing to open

    // Heap objects that live until _Exit: the relay thread may still be using the writer when
    // the main thread ends the process, so nothing here is ever destroyed under it.
    auto* out = new bridge::FrameWriter(STDOUT_FILENO);

    sqlite3* db = nullptr;
    const std::string dbPath = (dataDir / kDatabaseFileName).string();
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK ||
        !db) {
        out->sendMessage({{"ok", false}, {"error", "DB open failed"}});
        sqlite3_close(db);
        std::_Exit(1);
    }
    // The app writes the same file (drops, deletes): a feed waits out its short write instead of
    // failing at once.
    sqlite3_busy_timeout(db, bridge::kBusyTimeoutMilliseconds);

    auto* relay =
        new bridge::OutboundRelay(dataDir / kOutboundFileName, [out](const auto& command) {
            if (!out->sendMessage(command) && out->closed()) {
                std::_Exit(0);  // the browser has gone; nobody is left to relay to
            }
            return true;
        });
    relay->start();

    NotificationPoster poster;
    bridge::Bridge(dataDir, db, *out, poster).run(STDIN_FILENO);

    sqlite3_close(db);
    std::_Exit(0);
}
