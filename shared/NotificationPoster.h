#pragma once

#include <string_view>

struct sd_bus;

namespace grubble {

// Posts notifications to whoever listens on the user's session bus. The bus is reached on the
// first post, not before, so a process that never posts never pays for the connection. No bus
// reachable: posting does nothing, silently. Not thread-safe: post from one thread.
class NotificationPoster {
public:
    NotificationPoster() = default;
    ~NotificationPoster();
    NotificationPoster(const NotificationPoster&) = delete;
    NotificationPoster& operator=(const NotificationPoster&) = delete;

    // `object` is the notification's payload as text; empty when it carries none. Returns once
    // the signal has been handed to the bus.
    void post(std::string_view name, std::string_view object = {});

private:
    sd_bus* bus_ = nullptr;
    bool triedToConnect_ = false;
};

}  // namespace grubble
