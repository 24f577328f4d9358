#pragma once

#include <sys/uio.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace grubble::bridge {

using Json = nlohmann::ordered_json;

// Frames are a 4-byte length in native byte order, then that many bytes of UTF-8 JSON.
inline constexpr uint32_t kMaxFrameLength = 999'999;

// Deepest nesting of arrays and objects accepted in a message. Copying and writing JSON
// recurse, so a hostile or broken peer could otherwise crash the bridge with a deep enough one.
inline constexpr size_t kMaxNesting = 512;

// Parses one message; a discarded value (never an object) when it is not JSON or nests deeper
// than kMaxNesting.
Json parseMessage(std::string_view text);

// Reads exactly `count` bytes from `fd`, blocking; nothing when the input ends (or fails) first.
std::optional<std::string> readExactly(int fd, size_t count);

// Writes frames to one descriptor. Several threads send (replies and relayed commands), so each
// frame's length and body go out under one lock and never interleave.
class FrameWriter {
public:
    explicit FrameWriter(int fd) : fd_(fd) {}

    // Serialises `message` compactly and writes it as one frame. Returns false when nothing
    // could be serialised or the reader has gone (then every later send is a no-op too).
    bool sendMessage(const Json& message);

    // Writes `body`, compact JSON text, as one frame. False when the reader has gone.
    bool sendFrame(std::string_view body);

    // True once a write found the reading side closed.
    bool closed() const { return closed_; }

private:
    bool writeAll(iovec* parts, int count);

    int fd_;
    std::mutex lock_;
    std::atomic<bool> closed_{false};
};

}  // namespace grubble::bridge
