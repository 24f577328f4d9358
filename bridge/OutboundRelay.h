#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>

#include "bridge/Framing.h"

namespace grubble::bridge {

// Forwards the app's commands to the extension. The app appends one JSON object per line to
// the command file; every running bridge watches it and sends each line written after the
// bridge started, unchanged, as a frame. Runs on a thread of its own for the life of the process.
class OutboundRelay {
public:
    // The most the browser accepts from a host in one message.
    static constexpr size_t kMaxRelayedLength = 1024 * 1024;

    using Send = std::function<bool(const Json&)>;

    OutboundRelay(std::filesystem::path path, Send send);
    ~OutboundRelay();
    OutboundRelay(const OutboundRelay&) = delete;
    OutboundRelay& operator=(const OutboundRelay&) = delete;

    // Relaying starts at the file's present end. Called as the bridge starts: one look at the
    // file and nothing more, so that the rest can wait until the bridge has time for it.
    void markStart();

    // Creates the file (and its folder) when missing, watches it, and relays on a thread of its
    // own from the marked start: what was appended since is sent first. False when the file
    // cannot be watched: then this bridge relays nothing, and still serves requests.
    bool start();

    // The same, with the watch begun on the thread only `delay` from now; nothing is lost
    // meanwhile, as relaying still starts at the mark. A file watch makes its process wait for
    // the kernel as it exits (15 ms on Linux 7.3, where the process itself takes 0.5), which a
    // bridge that is asked one thing and closed then never pays.
    void startAfter(std::chrono::milliseconds delay);

    // markStart() and the watch, without the watcher thread: tests drive relayStep() by hand.
    // False when the file cannot be watched.
    bool open();

    // Sends what was appended since the last step. Public so the watcher thread and tests share
    // one path; only ever called from one thread at a time.
    void relayStep();

private:
    // Creates the file when missing (and its folder, with `makeFolder`) and watches it; false
    // when it cannot be watched.
    bool watchFile(bool makeFolder);
    // Waits up to `delay` for the relay to be destroyed; true when it was.
    bool stoppedWithin(std::chrono::milliseconds delay) const;
    void watch();
    // Sends one line when it is a JSON object; true when it was sent.
    bool relayLine(std::string_view line);

    std::filesystem::path path_;
    Send send_;
    int inotifyFd_ = -1;
    int stopFd_ = -1;  // wakes the watcher when the relay is destroyed
    uint64_t readOffset_ = 0;
    bool skipping_ = false;  // inside a line too long to send, until its line feed
    std::thread watcher_;
};

}  // namespace grubble::bridge
