#pragma once

#include <memory>

#include "platform/GlobalClickMonitor.h"

namespace grubble {

// The click monitor of an X11 session (or XWayland): XInput 2 raw button presses, selected on
// the root window of $DISPLAY. Raw events come to every client that asks, whoever holds a grab,
// and take nothing from the window clicked. Keeps a connection of its own, apart from Qt's, and
// only while running; it listens to nothing else (no motion), so an idle app stays asleep.
class XInputClickMonitor : public GlobalClickMonitor {
public:
    explicit XInputClickMonitor(QObject* parent = nullptr);
    ~XInputClickMonitor() override;
    XInputClickMonitor(const XInputClickMonitor&) = delete;
    XInputClickMonitor& operator=(const XInputClickMonitor&) = delete;

    // Connects to $DISPLAY as it is now; false without a reachable server or XInput 2.
    bool start() override;
    void stop() override;
    bool isRunning() const override;

private:
    void takeEvents();

    struct Connection;
    std::unique_ptr<Connection> x_;
    // How deep we are in takeEvents(): the socket notifier may not be deleted under itself.
    int dispatching_ = 0;
};

}  // namespace grubble
