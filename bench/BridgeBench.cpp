// How fast the browser bridge starts, answers and stores, driving the real GrubbleHelper.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BridgeProcess.h"
#include "BudgetReport.h"
#include "shared/DataDirectory.h"

using namespace grubble;
using namespace grubble::testing;
using grubble::bench::judgedValue;
using grubble::bench::median;
using grubble::bench::millisecondsOf;
using grubble::bench::report;
using grubble::bench::shown;

namespace {

// A temporary home whose data directory holds a migrated database, and a bus for the posts.
struct Home {
    // Declared before the bus, which is built from its path; destruction runs in reverse, so the
    // bus goes before the directory does.
    TempDir home;
    PrivateBus bus{home.path()};

    Home() { createSchema(home.path() / ".local/share" / kDataDirectoryName); }
    ChildProcess::Options options() const {
        ChildProcess::Options o;
        // XDG_DATA_HOME has no value here, so the XDG default, .local/share under HOME, leads to
        // the directory where the constructor made the schema.
        o.environment = {{"HOME", home.path().string()},
                         {"XDG_DATA_HOME", std::nullopt},
                         {"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
        return o;
    }
};

Json tab(int i) {
    return {{"url", "https://example.com/page/" + std::to_string(i)},
            {"title", "A page about things, number " + std::to_string(i)},
            {"domain", "example.com"},
            {"faviconURL", "https://example.com/favicon.ico"}};
}

// Reads exactly `size` bytes; false when the output ends first.
bool readAll(int fd, char* into, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, into, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        into += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

struct StartTimes {
    double answered = 0;  // from the spawn to its answer read
    double ended = 0;     // from the spawn to its exit reaped
};

// A browser's shortest conversation with the bridge: spawn it on pipes, one ping, its answer,
// the end of its input, its exit. Both programs are started with posix_spawn, not fork: copying
// this process's memory map would add a cost of the benchmark's own to both and flatter the
// ratio.
std::optional<StartTimes> pingOnce(char* const* argv, char* const* envp, const std::string& ping) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    const auto since = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    StartTimes times;
    bool answered = false;
    if (spawned == 0 &&
        ::write(in[1], ping.data(), ping.size()) == static_cast<ssize_t>(ping.size())) {
        uint32_t length = 0;
        std::string body;
        if (readAll(out[0], reinterpret_cast<char*>(&length), sizeof length) && length < 4096) {
            body.resize(length);
            answered = readAll(out[0], body.data(), length) && body == R"({"ok":true})";
        }
        times.answered = since();
    }
    ::close(in[1]);
    int status = -1;
    if (spawned == 0) {
        waitpid(pid, &status, 0);
    }
    times.ended = since();
    ::close(out[0]);
    if (!answered || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return times;
}

double spawnAndWait(char* const* argv, char* const* envp) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp) == 0) {
        waitpid(pid, nullptr, 0);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void startToFirstReply(const Home& home) {
    std::vector<std::string> env = environmentWith(home.options().environment);
    std::vector<std::string> helperArgs{GRUBBLE_HELPER_PATH}, trueArgs{"/bin/true"};
    std::vector<char*> envp = execArray(env), helperArgv = execArray(helperArgs),
                       trueArgv = execArray(trueArgs);
    const std::string ping = frame(Json{{"type", "ping"}});
    // A bridge that ends early must fail its run, not end the benchmark.
    std::signal(SIGPIPE, SIG_IGN);

    // Once each first, so that both start from files the system already holds.
    spawnAndWait(trueArgv.data(), envp.data());
    pingOnce(helperArgv.data(), envp.data(), ping);
    const int runs = 40;
    std::vector<double> helperEnded, helperAnswered, trueEnded;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        // Alternately, so that both see the same machine.
        trueEnded.push_back(spawnAndWait(trueArgv.data(), envp.data()));
        if (const auto times = pingOnce(helperArgv.data(), envp.data(), ping)) {
            helperAnswered.push_back(times->answered);
            helperEnded.push_back(times->ended);
        } else {
            ++failed;
        }
    }
    if (failed) {
        std::printf("%d of %d runs of GrubbleHelper did not answer the ping and end\n", failed,
                    runs);
    }
    shown("spawn /bin/true, wait for its exit", trueEnded, "ms");
    shown("spawn GrubbleHelper, ping, its answer", helperAnswered, "ms");
    shown("  ... then the end of its input, its exit", helperEnded, "ms");
    judgedValue("GrubbleHelper ping and exit / /bin/true (medians)",
                median(helperEnded) / median(trueEnded), "x", 2);
}

void singleFeeds(const Home& home) {
    // Made before the clock starts, so the rate leaves out the bridge's start.
    BridgeProcess bridge(home.home.path(), home.bus.address());
    const int feeds = 1000;
    int ok = 0;
    const double ms = millisecondsOf([&] {
        for (int i = 0; i < feeds; ++i) {
            const auto reply = bridge.request({{"type", "feedCurrentTab"}, {"tab", tab(i)}});
            // Adds one only when a reply came and says ok; a missing reply is not dereferenced.
            ok += reply && (*reply)["ok"] == true;
        }
    });
    if (ok != feeds) {
        std::printf("only %d of %d feeds were stored\n", ok, feeds);
    }
    // 1,000 feeds in 1,600 ms make 625 per second; the target allows 2,000 ms. Feeds that were not
    // stored still count in this rate.
    report("single-tab feeds per second (1000 in one bridge)", feeds / (ms / 1000), "/s", ">= 500");
}

void batchFeeds(const Home& home) {
    BridgeProcess bridge(home.home.path(), home.bus.address());
    Json tabs = Json::array();
    for (int i = 0; i < 500; ++i) {
        tabs.push_back(tab(i));
    }
    // Built once, outside the timing. All 20 runs send the same 500 URLs, and each must report 500
    // saved, so repeats have to count as saved too.
    const Json request = {{"type", "feedAllTabs"}, {"tabs", tabs}};
    std::vector<double> times;
    for (int run = 0; run < 20; ++run) {
        times.push_back(millisecondsOf([&] {
            const auto reply = bridge.request(request);
            if (!reply || (*reply)["savedCount"] != 500) {
                std::printf("batch not stored whole\n");
            }
        }));
    }
    report("feedAllTabs of 500 tabs, request to reply; median of 20", median(times), "ms", "<= 50");
}

}  // namespace

int main() {
    Home home;
    // The steps share one database: the batches start after the 1,000 single feeds and add up to
    // 10,000 tabs of their own.
    startToFirstReply(home);
    singleFeeds(home);
    batchFeeds(home);
    return 0;
}
