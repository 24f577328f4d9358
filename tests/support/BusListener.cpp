/*
 * Runs a dbus-daemon as a child process and collects the signals sent over it through sd-bus. The
 * bus is ready when PrivateBus is constructed, because the constructor waits for the printed
 * address, which a BusListener then connects to. Signals are dispatched only while next() runs:
 * onPosted queues them in pending_ and next() takes them from the front. A listener has to exist
 * before a signal is sent, or it misses it. Setup that fails aborts the test process.
 */
#include "BusListener.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>

#include "shared/NotificationNames.h"

namespace grubble::testing {

PrivateBus::PrivateBus(const std::filesystem::path& dir) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::abort();
    }
    const std::string listen = "unix:path=" + (dir / "bus").string();
    const std::string printFd = "--print-address=" + std::to_string(pipeFds[1]);
    daemon_ = fork();
    if (daemon_ == 0) {
        close(pipeFds[0]);
        // It complains about resource limits it may not raise; not our business.
        if (const int devNull = open("/dev/null", O_WRONLY); devNull >= 0) {
            dup2(devNull, STDERR_FILENO);
        }
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
               ("--address=" + listen).c_str(), printFd.c_str(), nullptr);
        _exit(127);
    }
    // With this end still open here, a daemon that died early would never give the read below an
    // end of file, and the loop would hang.
    close(pipeFds[1]);
    // The daemon prints its address once it listens.
    char buffer[512];
    std::string printed;
    ssize_t got;
    // The address may arrive in pieces. If the daemon exits without printing, the loop ends with
    // nothing and the constructor aborts.
    while (printed.find('\n') == std::string::npos &&
           (got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        printed.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    address_ = printed.substr(0, printed.find('\n'));
    if (address_.empty()) {
        std::abort();
    }
}

PrivateBus::~PrivateBus() {
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
    }
}

namespace {

// userdata is the listener's pending_. The strings belong to the message, so they are copied into
// the Posted.
int onPosted(sd_bus_message* message, void* userdata, sd_bus_error*) {
    const char* name = nullptr;
    const char* object = nullptr;
    if (sd_bus_message_read(message, "ss", &name, &object) >= 0) {
        static_cast<std::vector<Posted>*>(userdata)->push_back({name, object});
    }
    return 0;
}

}  // namespace

BusListener::BusListener(const std::string& address) {
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0) {
        std::abort();
    }
    const std::string rule =
        std::string("type='signal',interface='") + notifications::kBusInterface + "',member='" +
        notifications::kBusSignal + "',path='" + notifications::kBusObjectPath + "'";
    // Synchronous: once this returns the daemon routes matching signals to us.
    if (sd_bus_add_match(bus_, nullptr, rule.c_str(), onPosted, &pending_) < 0) {
        std::abort();
    }
}

BusListener::~BusListener() {
    sd_bus_flush_close_unref(bus_);
}

std::optional<Posted> BusListener::next(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (pending_.empty()) {
        const int processed = sd_bus_process(bus_, nullptr);
        if (processed < 0) {
            return std::nullopt;
        }
        // Something was handled, but not necessarily one of our signals, so pending_ is checked
        // again before any waiting.
        if (processed > 0) {
            continue;
        }
        // The deadline is looked at only once the bus has nothing left to process, so a signal
        // that already arrived is returned even with a deadline of 0.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        sd_bus_wait(bus_, static_cast<uint64_t>(left.count()));
    }
    Posted first = pending_.front();
    pending_.erase(pending_.begin());
    return first;
}

}  // namespace grubble::testing
