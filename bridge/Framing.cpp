#include "bridge/Framing.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shared/JsonNesting.h"

namespace grubble::bridge {

Json parseMessage(std::string_view text) {
    // JSON never holds a raw NUL, but the parser reads one as the end of its input and would
    // take an object followed by a NUL and anything at all as that one object.
    if (text.find('\0') != std::string_view::npos || !jsonNestsWithin(text, kMaxNesting)) {
        return Json(Json::value_t::discarded);
    }
    return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

std::optional<std::string> readExactly(int fd, size_t count) {
    std::string bytes(count, '\0');
    size_t have = 0;
    while (have < count) {
        const ssize_t got = ::read(fd, bytes.data() + have, count - have);
        if (got > 0) {
            have += static_cast<size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

bool FrameWriter::sendMessage(const Json& message) {
    std::string body;
    try {
        body = message.dump();
    } catch (const Json::exception&) {
        return false;
    }
    return sendFrame(body);
}

bool FrameWriter::sendFrame(std::string_view body) {
    const auto length = static_cast<uint32_t>(body.size());
    char prefix[sizeof length];
    std::memcpy(prefix, &length, sizeof length);

    std::lock_guard guard(lock_);
    if (closed_) {
        return false;
    }
    // One call for both parts: the browser wakes once per frame.
    iovec parts[2] = {{prefix, sizeof prefix}, {const_cast<char*>(body.data()), body.size()}};
    if (!writeAll(parts, 2)) {
        closed_ = true;
        return false;
    }
    return true;
}

bool FrameWriter::writeAll(iovec* parts, int count) {
    while (count > 0) {
        const ssize_t put = ::writev(fd_, parts, count);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        // Step past what went out: the parts written whole, then into the one cut short.
        auto left = static_cast<size_t>(put);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return true;
}

}  // namespace grubble::bridge
