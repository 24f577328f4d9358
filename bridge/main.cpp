// GrubbleHelper: the browser's native-messaging host. The browser starts one per extension
// connection; it stores fed tabs, answers on stdout and tells the app what happened.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <span>

#include "bridge/Bridge.h"
#include "bridge/Framing.h"
#include "bridge/OutboundRelay.h"
#include "bridge/SourceBrowser.h"
#include "shared/DataDirectory.h"
#include "shared/NotificationPoster.h"

namespace {

// How long after the bridge first has nothing to do it begins to watch the command file. A
// bridge pinged and closed within it never pays for a watch at exit; a command the app writes
// meanwhile is still relayed, only that much later.
constexpr std::chrono::milliseconds kRelayWatchDelay{50};

}  // namespace

int main(int argc, char** argv) {
    using namespace grubble;
    // A browser that closes our output must not kill us with a signal; writes fail instead
    // and we end quietly.
    std::signal(SIGPIPE, SIG_IGN);

    const std::filesystem::path dataDir = dataDirectory();
    const std::string_view sourceBrowser = bridge::sourceBrowserFromArguments(
        std::span<const char* const>(argv + 1, argc > 1 ? static_cast<size_t>(argc - 1) : 0));

    // Heap objects that live until _Exit: the relay thread may still be using the writer when
    // the main thread ends the process, so nothing here is ever destroyed under it.
    auto* out = new bridge::FrameWriter(STDOUT_FILENO);
    auto* relay =
        new bridge::OutboundRelay(dataDir / kOutboundFileName, [out](const auto& command) {
            if (!out->sendMessage(command) && out->closed()) {
                std::_Exit(0);  // the browser has gone; nobody is left to relay to
            }
            return true;
        });
    // Only where relaying starts is taken now; the browser waits on the first answer, and the
    // rest of the relay's set-up can wait until nothing else is waiting.
    relay->markStart();

    NotificationPoster poster;
    const bool served =
        bridge::Bridge(dataDir, nullptr, *out, poster, sourceBrowser).run(STDIN_FILENO, [relay] {
            relay->startAfter(kRelayWatchDelay);
        });
    std::_Exit(served ? 0 : 1);
}
