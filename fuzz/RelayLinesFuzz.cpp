// The command file as the relay reads it: appended bytes split into whole lines, each an object
// sent on, anything else skipped. The input is the file's bytes; a first 0x1E byte (removed)
// cuts it into two appends with a relay step after each. Cutting a line in two must change
// nothing, as the half line waits for the rest, unless what came before the cut already ends in
// a complete object, which counts as a whole line.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "bridge/OutboundRelay.h"

namespace bridge = grubble::bridge;
using Sent = std::vector<std::string>;

namespace {

class CommandFile {
public:
    CommandFile()
        : path_(grubble::fuzz::scratchDirectory() / "outbound.json"),
          relay_(path_, [this](const bridge::Json& command) {
              sent_.push_back(command.dump());
              return true;
          }) {
        GRUBBLE_FUZZ_CHECK(relay_.open());
    }

    // The app empties the file at each launch; a step then finds it shorter and starts over.
    void empty() {
        GRUBBLE_FUZZ_CHECK(::truncate(path_.c_str(), 0) == 0);
        GRUBBLE_FUZZ_CHECK(step().empty());
    }

    // One write, as the app appends.
    void append(std::string_view bytes) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        GRUBBLE_FUZZ_CHECK(fd >= 0);
        GRUBBLE_FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) ==
                           static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

    Sent step() {
        sent_.clear();
        relay_.relayStep();
        return sent_;
    }

private:
    std::filesystem::path path_;
    bridge::OutboundRelay relay_;
    Sent sent_;
};

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

GRUBBLE_FUZZ_TARGET(RelayLinesFuzz) {
    static CommandFile file;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t cut = bytes.find('\x1e');
    if (cut != std::string::npos) {
        bytes.erase(cut, 1);
    }
    const std::string_view whole(bytes);
    const std::string_view before = whole.substr(0, cut == std::string::npos ? whole.size() : cut);
    const std::string_view after = whole.substr(before.size());

    file.empty();
    file.append(before);
    Sent inTwo = file.step();
    file.append(after);
    for (std::string& command : file.step()) {
        inTwo.push_back(std::move(command));
    }

    file.empty();
    file.append(whole);
    const Sent inOne = file.step();

    const size_t lineFeed = before.rfind('\n');
    const std::string_view pending =
        lineFeed == std::string_view::npos ? before : before.substr(lineFeed + 1);
    if (!bridge::parseMessage(trimmed(pending)).is_object()) {
        GRUBBLE_FUZZ_CHECK(inTwo == inOne);
    }
    return 0;
}
