// The command file treated roughly while real bridges watch it: huge lines, bursts, emptied,
// replaced, swapped for a link. What must hold: every valid line appended after a bridge
// started reaches it once and in order, nothing is ever sent twice or from elsewhere, and a
// huge line costs the bridge memory only while it reads it.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <thread>

#include "BridgeProcess.h"
#include "TestFiles.h"
#include "shared/DataDirectory.h"

namespace grubble::testing {
namespace {

// The relay holds at most one line the browser would take (1 MiB) and a 64 KiB piece of the
// file; the process itself takes about 3 MiB. Holding a 5 MB line whole would not stay under
// this.
constexpr uint64_t kMemoryBoundKiB = 12 * 1024;

// AddressSanitizer keeps freed memory aside and adds its own, so the bound holds only without it.
void expectBounded(uint64_t peakKiB) {
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(peakKiB, kMemoryBoundKiB);
#else
    (void)peakKiB;
#endif
}

Json command(const std::string& name) {
    return {{"type", "closeTabIfMatching"}, {"url", "https://" + name + ".example/"}};
}

std::string line(const std::string& name) {
    return command(name).dump() + "\n";
}

// The peak resident memory of a process so far, in KiB.
uint64_t peakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            uint64_t value = 0;
            status >> value;
            return value;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// Sees whether a bridge's relay has dealt with every change made to the file so far. It holds a
// copy of the relay's inotify descriptor, so it can see the relay's queue of events: a change is
// queued by the very call that makes it, and is dealt with once the queue is empty and the
// relay's thread is back waiting in poll() (or has ended).
class RelayProbe {
public:
    explicit RelayProbe(pid_t pid) : pid_(pid) {
        const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidFd < 0) {
            return;
        }
        const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
            if (std::filesystem::read_symlink(entry.path(), error) == "anon_inode:inotify") {
                const int target = std::stoi(entry.path().filename().string());
                fd_ = static_cast<int>(syscall(SYS_pidfd_getfd, pidFd, target, 0));
                break;
            }
        }
        ::close(pidFd);
    }
    ~RelayProbe() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RelayProbe(const RelayProbe&) = delete;
    RelayProbe& operator=(const RelayProbe&) = delete;

    bool available() const { return fd_ >= 0; }

    bool waitUntilIdle(std::chrono::milliseconds deadline = 10s) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            int queued = -1;
            // Queue first: once it is empty, a thread seen in poll() afterwards is past the step.
            if (::ioctl(fd_, FIONREAD, &queued) == 0 && queued == 0 && relayThreadsWaiting()) {
                return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

private:
    // Every thread but the main one (which reads requests) is blocked in poll().
    bool relayThreadsWaiting() const {
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            if (task.path().filename() == std::to_string(pid_)) {
                continue;
            }
            std::ifstream syscallFile(task.path() / "syscall");
            long call = -1;
            if (!syscallFile) {
                continue;  // it has just ended
            }
            if (!(syscallFile >> call) || (call != SYS_poll && call != SYS_ppoll)) {
                return false;
            }
        }
        return !error;
    }

    pid_t pid_;
    int fd_ = -1;
};

// A bridge ready to relay, with its probe.
struct Watcher {
    std::unique_ptr<BridgeProcess> bridge;
    std::unique_ptr<RelayProbe> probe;
    pid_t pid() const { return bridge->process().pid(); }
};

class RelayAbuseTest : public BridgeTest {
protected:
    void SetUp() override { createSchema(); }

    std::filesystem::path outbound() const { return dataDir() / kOutboundFileName; }

    Watcher startWatcher() {
        Watcher watcher;
        watcher.bridge = startBridge();
        EXPECT_EQ(watcher.bridge->request({{"type", "ping"}}), Json({{"ok", true}}));
        EXPECT_TRUE(watcher.bridge->waitUntilRelaying());
        watcher.probe = std::make_unique<RelayProbe>(watcher.pid());
        return watcher;
    }

    // Appends a last line and checks it is the next thing relayed: the relay keeps to file
    // order, so nothing came twice or late before it.
    void expectNothingBeforeAMarker(Watcher& watcher) {
        static int markers = 0;
        const std::string name = "marker-" + std::to_string(++markers);
        appendInOneWrite(outbound(), line(name));
        EXPECT_EQ(watcher.bridge->readFrame(), command(name)) << "something came before it";
    }

    // Everything the bridge relays until its relay is idle: the frames before the answer to a
    // ping sent once it is. For when no line can follow as a marker (the file is not watched).
    std::vector<Json> relayedUntilIdle(Watcher& watcher) {
        std::vector<Json> relayed;
        EXPECT_TRUE(watcher.probe->waitUntilIdle()) << "the relay never settled";
        const Json ping = {{"type", "ping"}, {"requestId", "settled"}};
        EXPECT_TRUE(watcher.bridge->send(ping));
        for (;;) {
            const auto message = watcher.bridge->readFrame();
            if (!message) {
                ADD_FAILURE() << "the bridge went quiet";
                return relayed;
            }
            if (message->value("requestId", "") == "settled") {
                EXPECT_EQ(*message, Json({{"ok", true}, {"requestId", "settled"}}));
                return relayed;
            }
            relayed.push_back(*message);
        }
    }

    // Tests that must see the relay's events skip where the system hides them (no pidfd_getfd).
    bool canSeeRelayEvents() {
        auto watcher = startWatcher();
        return watcher.probe->available();
    }

    void expectRelayed(Watcher& watcher, const std::vector<std::string>& names) {
        for (const auto& name : names) {
            EXPECT_EQ(watcher.bridge->readFrame(), command(name));
        }
    }
};

// A line far larger than the browser takes (5 MB) is skipped whole, written at once or bit by
// bit as a slow writer would; the line after it still arrives.
TEST_F(RelayAbuseTest, HugeLinesAreSkippedWholeInBoundedMemory) {
    auto watcher = startWatcher();
    const std::string head = R"({"type":"closeWindowTabs","pad":")";
    const std::string huge = head + std::string(5 * 1024 * 1024, 'p') + "\"}\n";
    const uint64_t before = peakKiB(watcher.pid());

    appendInOneWrite(outbound(), huge);
    appendInOneWrite(outbound(), line("after-one-write"));
    expectRelayed(watcher, {"after-one-write"});

    const int fd = ::open(outbound().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (size_t at = 0; at < huge.size(); at += 64 * 1024) {
        const std::string piece = huge.substr(at, 64 * 1024);
        ASSERT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    ::close(fd);
    appendInOneWrite(outbound(), line("after-pieces"));
    expectRelayed(watcher, {"after-pieces"});

    expectNothingBeforeAMarker(watcher);
    const uint64_t peak = peakKiB(watcher.pid());
    expectBounded(peak);
    std::cout << "[ figures  ] peak memory " << before << " KiB before the huge lines, " << peak
              << " KiB after\n";
}

// Many appends in a row while the bridge is relaying, some lines not JSON, some crossing a page
// boundary (a reader can see those half written).
TEST_F(RelayAbuseTest, ABurstArrivesOnceEachInFileOrder) {
    auto watcher = startWatcher();
    constexpr int kLines = 10000;
    const auto commandAt = [](int i) {
        Json c = {{"type", "closeWindowTabs"}, {"tabIds", {i}}};
        if (i % 13 == 0) {
            c["pad"] = std::string(3000 + i % 1000, 'q');
        }
        return c;
    };
    std::thread writer([&] {
        for (int i = 0; i < kLines; ++i) {
            appendInOneWrite(outbound(), commandAt(i).dump() + "\n");
            if (i % 7 == 0) {
                appendInOneWrite(outbound(), "{not json\n");
            }
        }
    });
    int next = 0;
    for (; next < kLines; ++next) {
        const auto message = watcher.bridge->readFrame();
        if (!message) {
            ADD_FAILURE() << "the bridge went quiet after " << next << " commands";
            break;
        }
        if (*message != commandAt(next)) {
            ADD_FAILURE() << "command " << next << " came as " << message->dump().substr(0, 80);
            break;
        }
    }
    writer.join();
    EXPECT_EQ(next, kLines);
    expectNothingBeforeAMarker(watcher);
    const uint64_t peak = peakKiB(watcher.pid());
    expectBounded(peak);
    std::cout << "[ figures  ] peak memory after " << kLines << " commands: " << peak << " KiB\n";
}

// The app empties the file at launch and appends afresh while bridges from before keep running:
// the new lines arrive, the old ones are not sent again. Either the relay sees the file empty
// before the new lines land, or (the bridge held still meanwhile) only the file with them.
TEST_F(RelayAbuseTest, AnEmptiedFileIsFollowedFromItsStart) {
    auto watcher = startWatcher();
    for (const bool heldStill : {false, true}) {
        SCOPED_TRACE(heldStill ? "bridge held still meanwhile" : "bridge running");
        const std::string tag = heldStill ? "held" : "running";
        std::vector<std::string> old, fresh;
        for (int i = 0; i < 40; ++i) {
            old.push_back(tag + "-old-" + std::to_string(i));
            appendInOneWrite(outbound(), line(old.back()));
        }
        expectRelayed(watcher, old);

        if (heldStill) {
            ASSERT_EQ(::kill(watcher.pid(), SIGSTOP), 0);
        }
        std::ofstream(outbound(), std::ios::trunc).close();  // as the app empties it
        for (int i = 0; i < 3; ++i) {
            fresh.push_back(tag + "-new-" + std::to_string(i));
            appendInOneWrite(outbound(), line(fresh.back()));
        }
        if (heldStill) {
            ASSERT_EQ(::kill(watcher.pid(), SIGCONT), 0);
        }
        expectRelayed(watcher, fresh);
        expectNothingBeforeAMarker(watcher);
    }
}

// Another program replaces the file (renamed over it, or removed and made again). The running
// bridge watched the old file and stops relaying; whatever it does, it never sends again what
// it sent before, and it keeps serving. A bridge started afterwards follows the new file.
TEST_F(RelayAbuseTest, AReplacedFileIsNeverRelayedTwice) {
    if (!canSeeRelayEvents()) {
        GTEST_SKIP() << "the relay's events cannot be seen here";
    }
    enum class Replace { RenamedOver, RemovedAndMadeAgain };
    for (const Replace how : {Replace::RenamedOver, Replace::RemovedAndMadeAgain}) {
        const std::string tag = how == Replace::RenamedOver ? "renamed" : "remade";
        SCOPED_TRACE(tag);
        auto watcher = startWatcher();
        const std::string before = line(tag + "-a") + line(tag + "-b");
        appendInOneWrite(outbound(), before);
        expectRelayed(watcher, {tag + "-a", tag + "-b"});

        if (how == Replace::RenamedOver) {
            // An editor's save: the same lines and one more, written aside and renamed over.
            const auto aside = dataDir() / ".outbound.json.new";
            appendInOneWrite(aside, before + line(tag + "-c"));
            std::filesystem::rename(aside, outbound());
        } else {
            std::filesystem::remove(outbound());
            appendInOneWrite(outbound(), line(tag + "-c"));
        }
        appendInOneWrite(outbound(), line(tag + "-d"));

        const std::vector<Json> relayed = relayedUntilIdle(watcher);
        std::vector<Json> allowed = {command(tag + "-c"), command(tag + "-d")};
        size_t at = 0;
        for (const Json& message : relayed) {
            while (at < allowed.size() && allowed[at] != message) {
                ++at;
            }
            EXPECT_LT(at, allowed.size())
                << "sent again, out of order or from nowhere: " << message;
            ++at;
        }
        const auto threads = std::distance(
            std::filesystem::directory_iterator("/proc/" + std::to_string(watcher.pid()) + "/task"),
            std::filesystem::directory_iterator());
        std::cout << "[ figures  ] " << tag << ": the running bridge relayed " << relayed.size()
                  << " of the 2 new lines and runs " << threads << " thread(s)\n";

        auto later = startWatcher();
        appendInOneWrite(outbound(), line(tag + "-e"));
        expectRelayed(later, {tag + "-e"});
        std::filesystem::remove(outbound());
    }
}

// The file is a link to one outside the data directory: what is written there is not the
// app's and never goes to the browser, whether the link was there first or was put in place
// while the bridge ran. The file it points to is left as it was.
TEST_F(RelayAbuseTest, ALinkToAFileElsewhereRelaysNothing) {
    if (!canSeeRelayEvents()) {
        GTEST_SKIP() << "the relay's events cannot be seen here";
    }
    const auto elsewhere = home_.path() / "elsewhere.json";
    for (const bool linkedFirst : {true, false}) {
        SCOPED_TRACE(linkedFirst ? "linked before the bridge started" : "linked while it ran");
        std::filesystem::remove(outbound());
        std::filesystem::remove(elsewhere);
        appendInOneWrite(elsewhere, line("outside-before"));
        Watcher watcher;
        if (linkedFirst) {
            std::filesystem::create_symlink(elsewhere, outbound());
            watcher = startWatcher();
        } else {
            watcher = startWatcher();
            appendInOneWrite(outbound(), line("inside"));
            expectRelayed(watcher, {"inside"});
            const auto aside = dataDir() / ".outbound.link";
            std::filesystem::create_symlink(elsewhere, aside);
            std::filesystem::rename(aside, outbound());
        }
        appendInOneWrite(elsewhere, line("outside-direct"));
        appendInOneWrite(outbound(),
                         line("outside-through-link"));  // the app's append follows links
        EXPECT_EQ(relayedUntilIdle(watcher), std::vector<Json>{});
        EXPECT_TRUE(std::filesystem::is_symlink(outbound()));
        std::ifstream text(elsewhere);
        const std::string held{std::istreambuf_iterator<char>(text), {}};
        EXPECT_EQ(held,
                  line("outside-before") + line("outside-direct") + line("outside-through-link"));
    }
}

}  // namespace
}  // namespace grubble::testing
