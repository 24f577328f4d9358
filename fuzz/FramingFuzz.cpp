// One frame body as the bridge reads it. parseMessage must agree with a plain parse except where
// it refuses on purpose (a NUL anywhere, nesting deeper than kMaxNesting), and whatever it
// accepts must come back unchanged through a frame written and read by the bridge's own code.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "FuzzSupport.h"
#include "bridge/Framing.h"

using grubble::bridge::Json;
namespace bridge = grubble::bridge;

namespace {

// How deep `text` nests, by the parser's own count, and what a plain parse makes of it.
Json plainParse(std::string_view text, size_t& deepest) {
    deepest = 0;
    return Json::parse(
        text,
        [&deepest](int depth, Json::parse_event_t event, Json&) {
            if (event == Json::parse_event_t::object_start ||
                event == Json::parse_event_t::array_start) {
                deepest = std::max(deepest, static_cast<size_t>(depth) + 1);
            }
            return true;
        },
        /*allow_exceptions=*/false);
}

int frameFile() {
    static const int fd = memfd_create("frames", MFD_CLOEXEC);
    GRUBBLE_FUZZ_CHECK(fd >= 0);
    return fd;
}

}  // namespace

GRUBBLE_FUZZ_TARGET(FramingFuzz) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Json message = bridge::parseMessage(text);

    size_t deepest = 0;
    const Json plain = plainParse(text, deepest);
    const bool refused = text.find('\0') != std::string_view::npos || deepest > bridge::kMaxNesting;
    if (plain.is_discarded() || refused) {
        GRUBBLE_FUZZ_CHECK(message.is_discarded());
        return 0;
    }
    GRUBBLE_FUZZ_CHECK(message == plain);

    const int fd = frameFile();
    GRUBBLE_FUZZ_CHECK(::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0);
    bridge::FrameWriter writer(fd);
    GRUBBLE_FUZZ_CHECK(writer.sendMessage(message));
    GRUBBLE_FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
    const auto prefix = bridge::readExactly(fd, 4);
    GRUBBLE_FUZZ_CHECK(prefix.has_value());
    uint32_t length = 0;
    std::memcpy(&length, prefix->data(), sizeof length);
    const auto body = bridge::readExactly(fd, length);
    GRUBBLE_FUZZ_CHECK(body.has_value());
    GRUBBLE_FUZZ_CHECK(!bridge::readExactly(fd, 1));  // one frame, nothing after it
    GRUBBLE_FUZZ_CHECK(bridge::parseMessage(*body) == message);
    return 0;
}
