#include "bridge/OutboundRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "shared/DataDirectory.h"

namespace grubble::bridge {

namespace {

constexpr std::string_view kSpace = " \t\r\n\v\f";

std::string_view trim(std::string_view text) {
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The command file as the app writes it: a regular file at that very path. Never blocks (a
// named pipe put there would hold an open until someone writes) and never follows a link to
// a file elsewhere. -1 for anything else.
int openCommandFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint64_t sizeOf(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

}  // namespace

OutboundRelay::OutboundRelay(std::filesystem::path path, Send send)
    : path_(std::move(path)), send_(std::move(send)) {}

OutboundRelay::~OutboundRelay() {
    if (watcher_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(stopFd_, &one, sizeof one);
        watcher_.join();
    }
    if (inotifyFd_ >= 0) {
        ::close(inotifyFd_);
    }
    if (stopFd_ >= 0) {
        ::close(stopFd_);
    }
}

void OutboundRelay::markStart() {
    // Commands already in the file were meant for bridges that ran before this one. Only a
    // regular file's size counts, as only such a file is ever read.
    struct stat info {};
    readOffset_ = ::lstat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0
                      ? static_cast<uint64_t>(info.st_size)
                      : 0;
}

bool OutboundRelay::start() {
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0 || !watchFile(/*makeFolder=*/true)) {
        return false;
    }
    watcher_ = std::thread([this] {
        // What was appended between the marked start and the watch raised no event.
        relayStep();
        watch();
    });
    return true;
}

void OutboundRelay::startAfter(std::chrono::milliseconds delay) {
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        return;
    }
    watcher_ = std::thread([this, delay] {
        if (stoppedWithin(delay) || !watchFile(/*makeFolder=*/true)) {
            return;
        }
        relayStep();
        watch();
    });
}

bool OutboundRelay::stoppedWithin(std::chrono::milliseconds delay) const {
    pollfd stop{stopFd_, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + delay;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        const int ready = ::poll(&stop, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool OutboundRelay::open() {
    markStart();
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    return stopFd_ >= 0 && watchFile(/*makeFolder=*/false);
}

bool OutboundRelay::watchFile(bool makeFolder) {
    const auto create = [this] {
        return ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC,
                      0600);
    };
    int created = create();
    // The app makes the folder at its launch; a bridge may start before it ever ran.
    if (created < 0 && errno == ENOENT && makeFolder && makePrivateDirectory(path_.parent_path())) {
        created = create();
    }
    if (created >= 0) {
        ::close(created);
    }
    inotifyFd_ = inotify_init1(IN_CLOEXEC);
    return inotifyFd_ >= 0 &&
           inotify_add_watch(inotifyFd_, path_.c_str(), IN_MODIFY | IN_DONT_FOLLOW) >= 0;
}

void OutboundRelay::watch() {
    alignas(inotify_event) char buffer[4096];
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents) {
            return;
        }
        const ssize_t got = ::read(inotifyFd_, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        bool modified = false, gone = false;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            modified |= (event->mask & IN_MODIFY) != 0;
            // A removed file is no longer watched; commands then go to a file this bridge
            // never sees, until a new bridge starts.
            gone |= (event->mask & IN_IGNORED) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        if (modified) {
            relayStep();
        }
        if (gone) {
            return;
        }
    }
}

void OutboundRelay::relayStep() {
    const int fd = openCommandFile(path_);
    if (fd < 0) {
        return;
    }
    // The app empties the file at each launch; a shorter file means it started over.
    if (sizeOf(fd) < readOffset_) {
        readOffset_ = 0;
        skipping_ = false;
    }
    // Read piece by piece and hold at most one line that may still be sent, so a huge line or
    // a long burst costs the bridge no more than that.
    std::string line;        // the current line from its first byte that is not space
    bool spaceOnly = false;  // `line` is as long as a line may be: only space may follow
    uint64_t at = readOffset_;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        const std::string_view piece(chunk, static_cast<size_t>(got));
        for (size_t pos = 0; pos < piece.size();) {
            const size_t lineFeed = piece.find('\n', pos);
            std::string_view part = piece.substr(
                pos, lineFeed == std::string_view::npos ? std::string_view::npos : lineFeed - pos);
            if (!skipping_) {
                if (line.empty()) {
                    const size_t first = part.find_first_not_of(kSpace);
                    part =
                        first == std::string_view::npos ? std::string_view() : part.substr(first);
                }
                if (spaceOnly) {
                    // Anything but space now makes the line too long for the browser.
                    skipping_ = part.find_first_not_of(kSpace) != std::string_view::npos;
                } else {
                    line.append(part);
                    if (line.size() > kMaxRelayedLength) {
                        const size_t used = line.find_last_not_of(kSpace) + 1;
                        skipping_ = used > kMaxRelayedLength;
                        spaceOnly = !skipping_;
                        line.resize(used);
                    }
                }
                if (skipping_) {
                    // The browser ends the connection of a host that sends it more than it
                    // takes in one message: such a line is skipped on its own, as one that is
                    // not JSON, without holding it.
                    std::string().swap(line);
                    spaceOnly = false;
                }
            }
            if (lineFeed == std::string_view::npos) {
                break;
            }
            if (!skipping_) {
                relayLine(line);
            }
            skipping_ = false;
            spaceOnly = false;
            line.clear();
            pos = lineFeed + 1;
            readOffset_ = at + pos;
        }
        at += static_cast<uint64_t>(got);
    }
    ::close(fd);

    // Only whole lines are consumed. A write that straddles a page boundary can be seen half
    // done, and a half line consumed now would be lost for good; it stays for the next step.
    // An unterminated last piece counts as whole when it already is a complete object. Bytes of
    // a line being skipped are passed over for good. (Only a piece that ends as an object
    // does is worth parsing: most unfinished pieces are cut mid-value.)
    if (skipping_ || (trim(line).ends_with('}') && relayLine(line))) {
        readOffset_ = at;
    }
}

bool OutboundRelay::relayLine(std::string_view line) {
    // A line that is not valid UTF-8 fails to parse and is skipped on its own.
    const Json command = parseMessage(trim(line));
    if (!command.is_object()) {
        return false;
    }
    send_(command);
    return true;
}

}  // namespace grubble::bridge
