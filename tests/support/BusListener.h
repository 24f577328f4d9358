#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct sd_bus;

namespace grubble::testing {

using namespace std::chrono_literals;

// A session bus of the test's own (a dbus-daemon in a temp dir), so tests running side by side
// never hear each other's notifications.
class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& dir);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The value for DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }

private:
    pid_t daemon_ = -1;
    std::string address_;
};

// One notification as it crossed the bus.
struct Posted {
    std::string name;
    std::string object;
    bool operator==(const Posted&) const = default;
};

// Listens for our "Posted" signals on a bus, in the order they were sent.
class BusListener {
public:
    explicit BusListener(const std::string& address);
    ~BusListener();
    BusListener(const BusListener&) = delete;
    BusListener& operator=(const BusListener&) = delete;

    // The next notification, or nothing when none arrives before the deadline.
    std::optional<Posted> next(std::chrono::milliseconds deadline = 5s);

private:
    sd_bus* bus_ = nullptr;
    std::vector<Posted> pending_;
};

}  // namespace grubble::testing
